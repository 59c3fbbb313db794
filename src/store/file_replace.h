#pragma once

#include <cstdint>
#include <span>

#include "store/file_calls.h"
#include "store/file_target.h"

namespace sorvenna {

// Makes `content` the whole content of the resolved target, never destroying
// what stands there:
// - normally a new file beside it, created 0600, given the old file's
//   owner and group (as far as the process may set them), permissions, ACL
//   and user attributes (never set-user-ID or set-group-ID), flushed,
//   renamed over it, the folder flushed: a reader sees the old file or the
//   new one, never a mixture;
// - where no new file can be created or renamed beside it (EACCES, EPERM,
//   EROFS, EBUSY), or the old file has other hard links, the old file is
//   written in place, flushed and cut to the content's length;
// - temporaries that killed saves left behind are removed afterwards.
// 0 or an error code; on failure before the rename the old file is as it was.
// kTargetChangedCode: the file opened at the name is not the one resolved,
// or changed since.
int ReplaceFileContent(FileTarget& target, std::span<const std::uint8_t> content, const FileCalls& calls);

// Writes every byte, going on after short writes and signals until the
// kernel reports the real error. 0 or the error code.
int WriteAll(int fd, std::span<const std::uint8_t> content, const FileCalls& calls);

}  // namespace sorvenna
