/*
 * Switches the process's LC_NUMERIC to a German locale for the lifetime of an object. The
 * constructor tries the installed locale first and otherwise has localedef build one, points
 * LOCPATH at it and tries again. Locale and environment belong to the whole process, so other
 * threads see the change too.
 */
#include "support/german_numbers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/scratch_dir.h"

extern char** environ;

namespace sorvenna {

namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

// Runs localedef for the locale into `folder`; empty when it made it, else why not.
std::string MakeLocale(const std::filesystem::path& folder) {
  const std::string output = (folder / kLocale).string();
  const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", output.c_str(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &quiet, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&quiet);
  // posix_spawnp returns its error number instead of setting errno.
  if (spawned != 0) return std::string("localedef cannot be started: ") + std::strerror(spawned);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit status 1 means warnings only; what counts is the category written.
  if (!std::filesystem::exists(folder / kLocale / "LC_NUMERIC")) {
    return "localedef could not make " + std::string(kLocale) + " (the locales package has its sources)";
  }
  return {};
}

}  // namespace

// A null locale only queries. The name is copied because a later setlocale may overwrite the
// returned buffer.
GermanNumbers::GermanNumbers() : savedNumeric_(std::setlocale(LC_NUMERIC, nullptr)) {
  // Saved before the first return, since the destructor unsets LOCPATH when nothing was saved.
  if (const char* path = std::getenv("LOCPATH")) savedLocPath_ = path;
  if (std::setlocale(LC_NUMERIC, kLocale) != nullptr) return;
  made_ = std::make_unique<ScratchDir>("sorvenna-locale");
  whyNot_ = MakeLocale(made_->Path());
  if (!whyNot_.empty()) return;
  setenv("LOCPATH", made_->Path().c_str(), 1);
  if (std::setlocale(LC_NUMERIC, kLocale) == nullptr) whyNot_ = "the made locale cannot be set from LOCPATH";
}

GermanNumbers::~GermanNumbers() {
  // made_ is released after this body, once the locale and LOCPATH have been put back.
  std::setlocale(LC_NUMERIC, savedNumeric_.c_str());
  if (savedLocPath_) {
    setenv("LOCPATH", savedLocPath_->c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
}

}  // namespace sorvenna
