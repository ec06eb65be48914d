// Every message and caption the file commands show, under the identifiers of
// the table of named texts, with their English texts. The window's language
// table can route these names through a translation catalogue.
#pragma once

#include <string_view>

namespace qel::FileTexts {

// Keep the trailing space in this and the next two texts: the system's error code is appended
// directly, so code 13 reads "Error code = 13".
inline constexpr std::string_view dialog_fileopenerrorstr = "Error while opening file. Error code = ";
inline constexpr std::string_view dialog_filewriteerrorstr = "Error while writing to file. Error code = ";
inline constexpr std::string_view dialog_filereaderrorstr = "Error while reading from file. Error code = ";
// Closes each refused read. An empty file or a wrong checksum gets this text alone; other refusals
// show their own message first.
inline constexpr std::string_view dialog_filenotgoodstr = "File is not recognized.";
// Chosen by length alone, above 808 bytes, before any content is read.
inline constexpr std::string_view dialog_filesizelargerstr =
    "File size is larger than expected. Try with a newer version of program if available...";
// Refuses the file. The version's low byte is masked off before comparing, so a later revision
// letter alone does not trigger it.
inline constexpr std::string_view dialog_programnewversionstr =
    "Please use newer version of program to open this file.";
// Only a warning: the checks go on. The version text is appended straight after "Ver:".
inline constexpr std::string_view dialog_programolderversionstr =
    "This file is created with an older version of program. Please check for the new features and "
    "compatibility; Ver:";
inline constexpr std::string_view dialog_unknowndevicestr = "Unknown Device ID.";
// This and the next text warn about firmware without refusing the file.
inline constexpr std::string_view dialog_olderdevicestr =
    "The file belongs to a device with older version firmware. The device may not support the possible newer "
    "features. Please check for compatibility.";
inline constexpr std::string_view dialog_newerdevicestr =
    "The file belongs to a device with newer version firmware. Program may not support the possible newer "
    "features. Please check for compatibility.";
// Cancelling ends Save As with nothing written.
inline constexpr std::string_view dialog_fileexistsstr = "File already exists. Overwrite?";
inline constexpr std::string_view dialog_clearopennewfilestr =
    "There is unsaved data. Do you really want to open a new file?";
inline constexpr std::string_view dialog_clearworkallstr =
    "There is unsaved data. Do you really want to clear your unsaved data?";
inline constexpr std::string_view dialog_canclosestr = "There is unsaved data. Do you really want to exit program?";

inline constexpr std::string_view asavedialogtitle = "Save As";
inline constexpr std::string_view anopendialogtitle = "Open";

}  // namespace qel::FileTexts
