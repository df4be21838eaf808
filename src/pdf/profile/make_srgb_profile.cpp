// Writes the C++ source of the sRGB ICC profile (version 2) that PDF/A
// files carry as their output intent, made by lcms2 when the writer is
// built.

#include <lcms2.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output.cpp\n", argv[0]);
    return 2;
  }
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  if (!profile) return 1;
  cmsSetProfileVersion(profile, 2.1);
  cmsUInt32Number size = 0;
  std::vector<unsigned char> bytes;
  bool ok = cmsSaveProfileToMem(profile, nullptr, &size) && size > 0;
  if (ok) {
    bytes.resize(size);
    ok = cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  cmsCloseProfile(profile);
  if (!ok) return 1;
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "// Made at build time from lcms2's sRGB profile.\n#include \"pdf/pdf_images.h\"\n\n");
  std::fprintf(out, "namespace plenor {\n\nnamespace {\n\nconst std::uint8_t kProfile[] = {");
  for (cmsUInt32Number i = 0; i < size; ++i) std::fprintf(out, "%s%u,", i % 20 == 0 ? "\n" : "", bytes[i]);
  std::fprintf(out, "\n};\n\n}  // namespace\n\nstd::span<const std::uint8_t> SrgbProfile() { return kProfile; }\n\n");
  std::fprintf(out, "}  // namespace plenor\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
