// The A command in a whole headless session: a program typed in, refusals
// included, then listed with U.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_util.h"

namespace {

TEST(AsmSession, ProgramWithRefusalsThenListed) {
  SimRun r = RunSim(std::string(kStartN) +
                    "A 100\n"
                    "MOV A,#12\n"
                    "SETB P1.3\n"
                    "JB ACC.7,120\n"
                    "MOV A,#FF\n"
                    "mov a,b\n"
                    "MOV A,R3 \n"
                    "CJNE R7,#10,100\n"
                    "MOV TMOD,#0AB\n"
                    "  CLR   EA\n"
                    "SETB IE0\n"
                    "DB 41\n"
                    "   \n"
                    "U 100 111\n"
                    "QUIT\nN\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> want_a = {
      "",
      "0100 :   MOV A,#12",
      "",
      "0102 :   SETB P1.3",
      "",
      "0104 :   JB ACC.7,120",
      "",
      "0107 :   MOV A,#FF",
      "",
      " Error Code",
      "0107 :   mov a,b",
      "",
      "0109 :   MOV A,R3",
      "",
      " Error Code",
      "0109 :   CJNE R7,#10,100",
      "",
      "010C :   MOV TMOD,#0AB",
      "",
      " Error Code",
      "010C :     CLR   EA",
      "",
      "010E :   SETB IE0",
      "",
      "0110 :   DB 41",
      "",
      "0111 :",
      "",
  };
  EXPECT_EQ(Block(r.out, "A 100"), want_a);
  std::vector<std::string> want_u = {
      "",
      "0100 :  74 12             MOV A,#12",
      "0102 :  D2 93             SETB P1.3",
      "0104 :  20 E7 19          JB ACC.7,0120",
      "0107 :  E5 F0             MOV A,B",
      "0109 :  BF 10 F4          CJNE R7,#10,0100",
      "010C :  C2 AF             CLR IE.7(EA)",
      "010E :  D2 89             SETB TCON.1(IE0)",
      "0110 :  41 00             AJMP 0200",
  };
  EXPECT_EQ(Block(r.out, "U 100 111"), want_u);
}

}  // namespace
