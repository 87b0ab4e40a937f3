// Output files of mornbrake-tool. Every file the tool writes is first written
// into a temporary file beside its target (".NAME.XXXXXX" in the target's
// folder, after following the target's symbolic links) and takes the target's
// name only when it is complete, flushed and synced. A run that fails or is
// stopped by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE removes its temporary
// files, so an existing file of the target's name keeps its bytes and no
// partial file is left. A new file gets the mode a plain new file would get
// under the umask; a replaced one keeps its mode (and, where allowed, its
// owner).
//
// A temporary file that nothing removed (the tool was killed with SIGKILL, the
// machine stopped) is removed by a later write of the same target: each
// writer holds an advisory lock (flock) on its temporary file until the file
// has its name or is gone, and output_open removes the temporary files of its
// target that it can lock, which no running writer holds (a folder is listed
// for them once, at the process's first write into it). A caller that
// writes the temporary file through a path of its own (out.write_path, as a
// video encoder does) is covered as long as it keeps the OutputFile open.
//
// A target that exists but is neither a regular file nor a folder (a device
// such as /dev/null, a named pipe) holds nothing to keep: it is written in
// place. A folder is refused with EISDIR.
//
//   OutputFile out;
//   if (!output_open(out, name)) ... std::strerror(out.fault)
//   output_write(out, bytes, size) ...  (or output_adopt a stream the caller
//                                        opened on out.write_path, or let a
//                                        library that opens its own file
//                                        write to out.write_path by path:
//                                        the commit syncs that file through
//                                        the module's own descriptor)
//   if (!output_commit(out)) ... std::strerror(out.fault)
//   output_discard(out) when the caller gives up (harmless after a commit).
//
// Each call returns false after a failure, with the system's error number in
// out.fault; the first failure is kept and every later call fails with it.
//
// An OutputFile is used by one thread at a time; several threads may each
// write files of their own at once (the frame writers do).
//
// output_same_file tells whether two names reach one file: the same device and
// inode when both exist, otherwise the same path once symbolic links, "." and
// ".." are resolved.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
  std::string name;        // as the caller gave it, for messages
  std::string path;        // where the finished file goes
  std::string write_path;  // the temporary file, or path itself when written in place
  bool in_place = false;
  FILE* stream = nullptr;
  int lock = -1;   // the temporary file, held under an advisory lock while it is written
  int fault = 0;   // errno of the first failure, 0 while all went well
  int slot = -1;   // entry in the table of files removed on a signal
};

bool output_open(OutputFile& out, const std::string& name);
bool output_write(OutputFile& out, const void* data, size_t size);
bool output_commit(OutputFile& out);
void output_discard(OutputFile& out);

// Takes a stream the caller opened for writing on out.write_path as the one
// that is flushed, synced and closed at the commit, in place of the module's
// own. Refused with EEXIST when the stream is not the file output_open made
// (the name was replaced in between); the stream is then closed.
bool output_adopt(OutputFile& out, FILE* stream);

// For writers that go back to rewrite a header: the stream's position, moved
// with fseeko's whence, the bytes that can be read back, and the length.
bool output_seek(OutputFile& out, off_t offset, int whence);
off_t output_tell(OutputFile& out);
size_t output_read(OutputFile& out, void* data, size_t size);
off_t output_length(OutputFile& out);

bool output_same_file(const std::string& a, const std::string& b);
