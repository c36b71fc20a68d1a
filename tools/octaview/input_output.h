// What Octaview asks of the files it reads and writes, on both systems: the kind and size of
// an open input, positioning in it, a new file made for the output, and whether a name is the
// very file already open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace octaview {

// A regular file or a device can be dumped; a folder, a pipe or a socket cannot.
bool IsDumpableInput(std::FILE* f);

// Size of an open input in bytes; false when it cannot be told.
bool StreamSize(std::FILE* f, uint64_t& size);

// Moves to a 64-bit position; false when the stream cannot get there.
bool SeekTo(std::FILE* f, uint64_t position);

// Creates the file `name` for writing in binary, only when nothing of that name exists (a link
// planted there is not followed); null otherwise.
std::FILE* CreateNewFile(const std::string& name);

// True when the name is an existing file that is the open file f (same device and file
// number), by whatever name, link or path it is reached.
bool IsSameFile(std::FILE* f, const std::string& name);

}  // namespace octaview
