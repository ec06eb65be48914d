// Fields of the records the programs write for other programs to read: a
// CSV field (RFC 4180: quoted when it holds a comma, a quote or a line end,
// quotes doubled) and a JSON string (quoted, with what JSON requires
// escaped). The watch's CSV, the fleet watch's outputs, the station's log and
// the command line's --json all write through these.
#pragma once

#include <string>
#include <string_view>

namespace qel {

std::string CsvField(std::string_view text);
std::string JsonString(std::string_view text);

}  // namespace qel
