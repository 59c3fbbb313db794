#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "card/card_selection.h"

namespace sorvenna {

struct CardLockResult;

// One card, one driver: two programs writing masks to one card would
// interleave them. A program holds this lock for the card it drives for as
// long as it drives it; a second program asking for the same key is refused
// and told the holder's process id.
//
// The lock is an open file description lock on "<key>.lock" in the lock
// folder, so the kernel releases it whenever the holder ends, also by
// SIGKILL; the file itself stays behind, holding the last holder's pid.
class CardLock {
 public:
  CardLock(CardLock&& other) noexcept;
  CardLock& operator=(CardLock&& other) noexcept;
  CardLock(const CardLock&) = delete;
  CardLock& operator=(const CardLock&) = delete;
  ~CardLock();

  const std::filesystem::path& File() const { return file_; }

 private:
  friend CardLockResult TakeCardLock(std::string_view key, const std::filesystem::path& folder);
  CardLock(int fd, std::filesystem::path file) : fd_(fd), file_(std::move(file)) {}

  int fd_ = -1;
  std::filesystem::path file_;
};

struct CardLockResult {
  std::optional<CardLock> lock;
  // Why not, as a sentence without the program's name; with the holder's
  // pid where another program holds it.
  std::string problem;
  std::optional<pid_t> holder;
};

// Takes the lock for `key` (letters, digits, '-', '.', '_') in `folder`.
// Only a regular file with one link is taken as the lock file, so that a
// link planted at the name cannot make the program lock or overwrite
// another file.
CardLockResult TakeCardLock(std::string_view key, const std::filesystem::path& folder);

// Where the locks live. A card every user of the computer can reach locks in
// /run/lock/sorvenna, which the package makes writable for the group
// sorvenna only (nobody else can then hold it to keep the lab from its
// card); where that folder does not exist, and for a card that is the
// user's alone, in the user's runtime folder ($XDG_RUNTIME_DIR/sorvenna), or
// else /tmp/sorvenna-<uid>, made private to the user. Empty with `problem`
// set when none can be used.
std::filesystem::path CardLockFolder(bool systemWide, std::string& problem);

// The lock of the card a program drives, in the folder and under the key
// its selection gives, moved when the program is to drive the card at
// another address.
class HeldCard {
 public:
  explicit HeldCard(CardSelection selection) : selection_(std::move(selection)) {}

  // Takes the lock for the card at `address`: empty, or why not.
  std::string Take(std::uint16_t address);
  // The lock for the card at the new address first, then the old one goes;
  // refused, the old one stays held. Empty, or why not.
  std::string MoveTo(std::uint16_t address) { return Take(address); }

 private:
  CardSelection selection_;
  std::string key_;  // of the lock held
  std::optional<CardLock> lock_;
};

}  // namespace sorvenna
