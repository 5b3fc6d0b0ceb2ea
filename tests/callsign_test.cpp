// The callsign recogniser: which station calls, from the settled pieces of
// one signal's text.
#include "core/callsign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zerun {
namespace {

TEST(Callsign, Form) {
  struct Case {
    const char* word;
    const char* base;  // "" for no callsign
  };
  const Case cases[] = {
      {"PA3ABC", "PA3ABC"},
      {"G4XYZ", "G4XYZ"},
      {"3D2AB", "3D2AB"},
      {"2E0AAA", "2E0AAA"},
      {"K1A", "K1A"},
      {"9A1AA", "9A1AA"},
      {"PA/G4XYZ", "G4XYZ"},
      {"G4XYZ/P", "G4XYZ"},
      {"G4XYZ/QRP", "G4XYZ"},
      {"PA/G4XYZ/P", "G4XYZ"},
      {"VP2E/K1AB", "K1AB"},
      {"K1AB/7", "K1AB"},
      // Words of the text that are no callsign.
      {"CQ", ""},
      {"DE", ""},
      {"599", ""},
      {"5NN", ""},
      {"TEST", ""},
      {"K1", ""},
      {"PA3ABCDEF", ""},
      {"123ABC", ""},
      {"G4XYZ/P/P", ""},
      {"G4XYZ/PORT", ""},
      {"/P", ""},
      {"PA3ABC/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseCallsign(c.word), c.base) << c.word;
    EXPECT_EQ(IsCallsign(c.word), *c.base != '\0') << c.word;
  }
}

// Each case: the pieces of one signal, the own call, and the callsigns the
// recogniser yields over all of them, in order.
TEST(Callsign, Recogniser) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    const char* own;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"de call call", {"CQ CQ DE PA3ABC PA3ABC K "}, "", {"PA3ABC"}},
      {"cq call call without de", {"CQ CQ CQ PA3ABC PA3ABC PSE K"}, "", {"PA3ABC"}},
      {"cq dx de call", {"CQ DX DE G4XYZ G4XYZ"}, "", {"G4XYZ"}},
      {"the second of call de call is the sender", {"G4XYZ DE PA3ABC PA3ABC KN"}, "", {"PA3ABC"}},
      {"the called station twice is no sender", {"G4XYZ G4XYZ DE PA3ABC"}, "", {}},
      {"heard once", {"CQ CQ DE PA3ABC K"}, "", {}},
      {"once in each of two pieces",
       {"CQ DE PA3ABC K", "RST 599 ", "CQ DE PA3ABC K"},
       "",
       {"PA3ABC"}},
      {"a corrupted repeat is no spot", {"CQ DE PA3ABC PA3ABD K"}, "", {}},
      {"corrupted, then read whole again", {"CQ DE PA3ABC PA3A8C K", "DE PA3ABC"}, "", {"PA3ABC"}},
      {"portable forms",
       {"CQ DE PA/G4XYZ/P PA/G4XYZ/P", "CQ DE K1AB/QRP K1AB/QRP"},
       "",
       {"PA/G4XYZ/P", "K1AB/QRP"}},
      {"told once only", {"DE PA3ABC PA3ABC", "DE PA3ABC PA3ABC"}, "", {"PA3ABC"}},
      {"the own call", {"CQ DE PA3ABC PA3ABC"}, "PA3ABC", {}},
      {"the own call, portable", {"CQ DE PA3ABC/P PA3ABC/P"}, "pa3abc", {}},
      {"the own call answering another", {"PA3ABC DE G4XYZ G4XYZ"}, "PA3ABC", {"G4XYZ"}},
      {"lower case", {"cq de pa3abc pa3abc"}, "", {"PA3ABC"}},
      {"markup around the call", {"CQ DE <B>PA3ABC</B> <B>PA3ABC</B>"}, "", {}},
      {"control characters in the call",
       {"CQ DE PA3\x07"
        "ABC PA3\x07"
        "ABC"},
       "",
       {}},
      {"noise", {"E5T QI8 ,TR4 UU7Y XZ9 Q1Q1Q1 8K8K"}, "", {}},
      {"no sender place", {"PA3ABC PA3ABC PA3ABC"}, "", {}},
  };
  for (const Case& c : cases) {
    CallsignRecogniser r(c.own);
    std::vector<std::string> got;
    for (const std::string& p : c.pieces)
      for (const std::string& call : r.TakePiece(p)) got.push_back(call);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// A signal's whole text, a piece a line: the sender made sure last.
TEST(Callsign, CallInText) {
  EXPECT_EQ(CallInText("CQ CQ DE PA3ABC PA3ABC K\nG4XYZ DE K1AA\nG4XYZ DE K1AA K", "G4XYZ"),
            "K1AA");
  EXPECT_EQ(CallInText("CQ DE PA3ABC\nRST 599", ""), "");
  EXPECT_EQ(CallInText("CQ DE G4XYZ G4XYZ", "G4XYZ"), "");
}

}  // namespace
}  // namespace zerun
