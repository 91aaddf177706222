// What the test link driver does for a PE image beyond the library's link steps, as a linker does: it drops the
// duplicates a new input brings, reads the inputs' linker directives (exports and default libraries), builds a
// DLL's export directory and an image's base relocations, and fills the image header.
#pragma once

#include "kov/kov-link.h"
#include "kov/kov.h"

#include <cstdint>
#include <string>
#include <vector>

namespace linkdrv::pe {

// Whether a link writes a COFF file (object or image) through the COFF linker.
bool is_coff_output(const kov_file* output);

// As an input joins the link: its link-once copies of sections the link has already, and the associative COMDAT
// sections that go with a dropped section, go to the absolute section before its symbols are added, so that
// definitions in them are no second definitions.
void drop_duplicates(kov_file* output, kov_link_info* info, kov_file* input);

struct exported {
  std::string symbol;  // the symbol the name stands for
  std::string name;    // the name the DLL exports it under
  bool data = false;
};

// What an input's ".drectve" asks of the linker that this driver does: names to export and libraries to search.
struct directives {
  std::vector<exported> exports;
  std::vector<std::string> libraries;
};
directives read_directives(kov_file* input);

// Adds to the null-terminated root names of section collection what an image names besides its entry point: its
// TLS directory and every symbol it exports.
void add_collection_roots(const kov_file* output, const std::vector<exported>& exports,
                          std::vector<const char*>* roots);

// A DLL's export directory as lld-link lays it out: the directory, the address, name and ordinal tables (ordinals
// from 1 in name order, base 0), the DLL's name and the names. Its size depends only on the names.
uint64_t export_directory_size(const std::string& dll_name, const std::vector<exported>& exports);
std::vector<uint8_t> export_directory(const std::string& dll_name, std::vector<exported> exports,
                                      const std::vector<uint32_t>& rvas_by_export, uint32_t directory_rva);

// A place the image loader adjusts when it loads the image elsewhere: its RVA and the field's size in bytes.
struct base_place {
  uint64_t rva;
  unsigned size;
  bool operator<(const base_place& o) const { return rva < o.rva; }
  bool operator==(const base_place& o) const { return rva == o.rva && size == o.size; }
};
// The places of the relocations that the output's base-relocation test takes, found as the relocate-section
// routine finds them: relocations that name a symbol whose section the link kept.
std::vector<base_place> base_relocation_places(kov_file* output, uint64_t image_base,
                                               const std::vector<kov_file*>& inputs);
// The ".reloc" contents for the places of 4 and 8 bytes: a block per 4 KiB page, entries in address order.
std::vector<uint8_t> base_relocation_blocks(std::vector<base_place> places);

// The optional-header fields a linker sets by default (those lld-link sets for a console program or a DLL).
struct image_header {
  uint64_t image_base;
  uint32_t section_alignment;
  uint32_t file_alignment;
  uint16_t subsystem;
  bool dll;
  bool fixed;  // no base relocations: the image loads only at its base
};
void fill_image_header(kov_file* output, const image_header& h);

}  // namespace linkdrv::pe
