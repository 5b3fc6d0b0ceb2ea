// Pictures as PNG or JPEG files, the format following the name: their text
// (what an image viewer or a web gallery shows as title and description) and
// a write that never leaves a half-written file under the picture's name.
//
// Threads: any thread, each call on its own data.
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

namespace zerun {

// The text a picture carries. Texts come from the operator (the caption) and
// from the air (the decoded text); each is cleaned for the chunk by
// PngText before it goes in.
struct PictureText {
  std::string title;
  std::string description;
  std::string comment;   // the decoded text
  double created = 0.0;  // seconds since 1970, UTC
};

// A text as a PNG text chunk may hold it: control characters (C0, DEL, C1)
// and bytes that are not UTF-8 go, everything else stays exactly as it was.
// The PNG writer stores Latin-1 text as tEXt and the rest as UTF-8 iTXt.
std::string PngText(const std::string& text);

// The picture as PNG bytes with the text chunks Title, Description, Comment
// (where not empty), Software and Creation Time. False with *error on failure.
bool EncodePng(const QImage& image, const PictureText& text, QByteArray* png, std::string* error);

// Writes bytes to path through a temporary file beside it (".NAME.tmp",
// flushed to the disk, then renamed over path), so that path is either the
// old file or the whole new one, never part of it. False with *error naming
// path and the system's reason; the temporary file is removed then.
bool WriteFileReplacing(const std::string& path, const QByteArray& bytes, std::string* error);

// The format a picture's name asks for: "png" for a name ending in .png,
// "jpeg" for .jpg or .jpeg (any case); empty for any other name.
std::string PictureFormatOf(const std::string& path);

// Why a picture cannot be saved under path (empty when it can be): its name
// names no format that is written.
std::string PictureNameProblem(const std::string& path);

// The picture encoded in the format its name asks for (EncodePng for PNG; a
// JPEG carries the same texts as comments), then WriteFileReplacing. False
// with *error, and nothing written, for a name of no known format.
bool SavePicture(const QImage& image, const PictureText& text, const std::string& path,
                 std::string* error);

}  // namespace zerun
