// SHA-256 against the published test vectors and against coreutils'
// sha256sum on every length around the block and padding edges.
#include "record/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "record/record_csv.h"
#include "support/scratch_dir.h"

namespace sorvenna {
namespace {

// Looks at the characters as bytes without copying them. The size goes along, so an empty text or
// one with a NUL inside is hashed at its full length.
std::string HexOf(std::string_view text) {
  return Sha256Hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(Sha256, GivesThePublishedDigests) {
  struct Vector {
    std::string message;
    const char* digest;
  };
  // The lengths try the padding: 56 bytes plus the marker and the 8 length bytes make 65, one too
  // many for a block of 64, while a million is exactly 15625 blocks.
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrst"
       "u",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& vector : vectors) EXPECT_EQ(HexOf(vector.message), vector.digest) << vector.message.size();
}

// Keeps the 64 digits and leaves out the file name printed after them. If the command cannot run,
// the result is empty and the comparison fails instead of passing unnoticed. The path must hold no
// single quote.
std::string Sha256Sum(const std::filesystem::path& file) {
  const std::string command = "sha256sum '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char digest[65] = {};
  const std::size_t read = std::fread(digest, 1, 64, pipe);
  pclose(pipe);
  return std::string(digest, read);
}

TEST(Sha256, AgreesWithSha256sumAtEveryLengthNearTheBlockEdgesAndOnASettingsRecord) {
  const ScratchDir scratch("sorvenna-sha");
  const std::filesystem::path file = scratch.Path() / "bytes";
  std::vector<std::uint8_t> bytes;
  for (std::size_t length = 0; length <= 200; ++length) {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before sha256sum opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(Sha256Hex(bytes), Sha256Sum(file)) << length;
    bytes.push_back(static_cast<std::uint8_t>(length * 37 + 11));
  }
  TSettings settings = DefaultSettings();
  settings.Methods[0].Name.Assign("Rig \xE9");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&settings), sizeof settings);
  // The digest must cover the record's whole memory image, with the byte 0xE9 as stored.
  EXPECT_EQ(SettingsSha256(settings), Sha256Sum(file));
}

}  // namespace
}  // namespace sorvenna
