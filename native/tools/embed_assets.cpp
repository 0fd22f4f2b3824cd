// Build step: Brotli-compresses every file of the built front end into one blob and writes an
// assembler file that includes it plus a C++ index of the files.
#include <brotli/encode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Puts a backslash before quotes and backslashes. It serves both the C++ string literals in the
// index and the quoted path in the assembler file.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: embed_assets DIST_DIR OUT.bin OUT.S OUT.cpp\n";
    return 2;
  }
  const fs::path dist = argv[1];
  if (!fs::is_directory(dist) || !fs::exists(dist / "index.html")) {
    std::cerr << "embed_assets: " << dist << " has no built front end (run the web build first)\n";
    return 1;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps the blob layout and the index the same
  // from build to build.
  std::sort(files.begin(), files.end());

  std::ofstream blob(argv[2], std::ios::binary);
  std::ofstream index(argv[4]);
  index << "#include \"bridge/assets.h\"\n\nextern \"C\" const unsigned char hushwave_assets_blob[];\n\n"
           "namespace hushwave::embedded {\nnamespace {\nconst bridge::EmbeddedAsset kIndex[] = {\n";
  // Where the next file starts in the blob. If the first two files pack to 100 and 50 bytes, they
  // are listed at 0 and 100 and the third at 150.
  std::size_t offset = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::vector<std::uint8_t> packed(std::max<std::size_t>(size, 16));
    // Brotli uses size both ways: it goes in as the buffer's capacity and comes back as the packed
    // length. Only that many bytes are written.
    size = packed.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(), data.data(),
                               &size, packed.data())) {
      std::cerr << "embed_assets: cannot compress " << file << '\n';
      return 1;
    }
    blob.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(size));
    // Each row holds the path with forward slashes, the offset, the packed size and the original
    // size. The offset must be written before it is advanced.
    index << "  {\"" << escape(fs::relative(file, dist).generic_string()) << "\", " << offset << ", " << size << ", "
          << data.size() << "},\n";
    offset += size;
  }
  index << "};\n}  // namespace\n\nbridge::AssetBundle bundle() { return {kIndex, hushwave_assets_blob}; }\n\n"
           "}  // namespace hushwave::embedded\n";

  // The blob is named by absolute path, so the assembler may run in another folder. The
  // .note.GNU-stack section tells the linker that this object needs no executable stack.
  std::ofstream assembly(argv[3]);
  assembly << "  .section .rodata\n  .global hushwave_assets_blob\n  .type hushwave_assets_blob, @object\n"
              "  .balign 16\nhushwave_assets_blob:\n  .incbin \""
           << escape(fs::absolute(argv[2]).string()) << "\"\n  .byte 0\n  .section .note.GNU-stack,\"\",@progbits\n";
  std::cout << "embedded " << files.size() << " front-end files (" << offset << " bytes compressed)\n";
  // A stream that could not be opened tests false here, which makes the build step fail.
  return blob && index && assembly ? 0 : 1;
}
