// Callsigns out of decoded text: which station is calling, told only when
// the text makes it sure.
//
// A callsign has the international form: a prefix of one to three letters
// and digits holding a letter, one digit, and a suffix of one to four letters
// ("PA3ABC", "G4XYZ", "3D2AB", "2E0AAA"), with at most one region part before
// it ("PA/G4XYZ", "VP2E/K1AB") and one portable part after it ("/P", "/M",
// "/MM", "/QRP", "/7").
//
// A station calls where the text says so: the callsign after DE ("DE
// PA3ABC", "CQ CQ DE PA3ABC", "G4XYZ DE PA3ABC": the second is the sender)
// and the first callsign after CQ ("CQ CQ PA3ABC PA3ABC K"). Such a
// sender is sure once its callsign has been read twice in the signal's text:
// twice in one piece ("DE PA3ABC PA3ABC") or once in each of two pieces. A
// character corrupted by noise gives another callsign, seen once, so it never
// becomes a spot. The receiving station's own call is never a sender.
//
// Text is the decoder's alphabet (upper case, digits, punctuation); any
// other byte separates words and is never part of a callsign.
//
// Pure; one object per signal, used on one thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zerun {

// Whether word is a callsign of the form above (upper case).
bool IsCallsign(const std::string& word);
// ASCII letters upper-cased, every other byte kept: calls, locators and
// logbook field names are written in capitals.
std::string AsciiUpper(std::string s);

// The callsign of word without its region and portable parts ("PA/G4XYZ/P":
// "G4XYZ"); empty when word is no callsign.
std::string BaseCallsign(const std::string& word);

// Whether text is a Maidenhead locator of 4, 6 or 8 characters ("JO22",
// "JO22DB", "JO22DB45"; either case).
bool IsLocator(const std::string& text);

// The station calling in a signal's whole text, a piece a line, as the
// recogniser below makes it sure; the last one made sure when several are,
// empty when none is.
std::string CallInText(const std::string& text, const std::string& ownCall);

class CallsignRecogniser {
 public:
  // ownCall: the receiving station's callsign (may be empty); neither it
  // nor any form of it with other parts is ever yielded.
  explicit CallsignRecogniser(std::string ownCall);

  // One settled piece of the signal's text, in the order read. Returns the
  // callsigns that this piece makes sure, each once in the recogniser's life.
  std::vector<std::string> TakePiece(const std::string& piece);

 private:
  std::string own_base_;
  std::map<std::string, int> seen_;      // every callsign-form word, how often read
  std::map<std::string, bool> sender_;   // callsigns read in a sender's place
  std::map<std::string, bool> yielded_;  // told already
};

}  // namespace zerun
