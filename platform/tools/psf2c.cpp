// Placeholder converter: writes blank fonts.
#include <cstdio>
int main(int argc, char** argv) {
  if (argc < 4) return 1;
  FILE* f = std::fopen(argv[3], "w");
  if (!f) return 1;
  std::fprintf(f, "#include \"platform/fonts.h\"\nconst uint8_t kFont8x16[256][16] = {};\nconst uint8_t kFont8x8[256][8] = {};\n");
  return std::fclose(f) == 0 ? 0 : 1;
}
