// C source lines of a program built with SDCC's --debug: which address
// begins which line of which file, and the text of those files.
#pragma once

#include <string>
#include <vector>

struct CLine {
  unsigned addr;  // first instruction of the line's code
  int file;       // index into the table's files
  unsigned line;  // 1-based line number
};

class CLineTable {
 public:
  void Clear();
  bool Empty() const { return lines_.empty(); }
  size_t Size() const { return lines_.size(); }

  // Returns the index of a source file by the name the .cdb gives it.
  int File(const std::string& name);
  void Add(unsigned addr, int file, unsigned line);
  // Looks for each file's text: for a name as given, then its last part, in
  // each of the directories (any case); files not found keep no text.
  void FindSources(const std::vector<std::string>& dirs);
  // Names of the files whose text was not found.
  std::vector<std::string> Missing() const;
  // Number of lines whose file text was found.
  size_t Shown() const;

  // The lines that begin at an address, by file and line number; only those
  // whose file text is known.
  std::vector<const CLine*> At(unsigned addr) const;
  // True when a line (with known text or not) begins at the address.
  bool Starts(unsigned addr) const;
  const std::string& FileName(int file) const { return files_[size_t(file)].name; }
  // Every line, with known text or not, in the order they were added.
  const std::vector<CLine>& Lines() const { return lines_; }
  // The text of a line (tabs as spaces, no line end); empty when unknown.
  std::string Text(const CLine& l) const;

 private:
  struct SourceFile {
    std::string name;
    bool found = false;
    std::vector<std::string> text;
  };
  std::vector<SourceFile> files_;
  std::vector<CLine> lines_;
};
