// The folder that a frames command writes a run of numbered frames into
// (frames: title-NNNN.png; scene --frames: scene-NNNN.png). It is made when
// missing, and the frames an earlier run of the same command left in it are
// removed before the new run writes any, so that the folder never holds two
// runs mixed. Only names of the command's own pattern go: the prefix, four
// digits and ".png" (title-0600.png, not title-600.png, Title-0600.png or
// title-0600.png.bak); a file or a symbolic link of such a name is removed
// (a link, never what it points to); a folder or any other kind of entry of
// such a name is left alone. Nothing else in the folder is touched.
//
//   int64_t removed = 0;
//   std::string error;
//   if (!frame_folder_make(folder, error)) ...        // error: the reason
//   if (!frame_folder_clear(folder, "title-", removed, error)) ...
//                                      // error: the entry and the reason
#pragma once

#include <cstdint>
#include <string>

bool frame_folder_make(const std::string& folder, std::string& error);
bool frame_folder_clear(const std::string& folder, const std::string& prefix, int64_t& removed, std::string& error);

// Whether name (a name within the folder, no path) is one of the command's
// frames: prefix, four digits, ".png".
bool frame_folder_is_frame(const std::string& name, const std::string& prefix);
