// kra_writer.cpp -- lays out and scrambles KRA archives: name records, file and directory tables, data area.
#include "engine/file/kra_writer.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/core/text.h"
#include "engine/file/kra_archive.h"

namespace tervalo {
namespace {

// One node per path component; node 0 is the root, with an empty name. The offsets are filled in
// while BuildKraImage lays out the tables.
struct Node {
  std::string name;
  int is_directory = 1;
  const KraWriteItem* item = nullptr;
  std::vector<int> children;
  uint32_t dir_offset = 0;    // directories: their record's offset in the directory table
  uint32_t name_offset = 0;
  uint32_t data_address = 0;
  uint32_t stored_size = 0;   // bytes in the data area
  uint32_t packed_size = KRA_NOT_PACKED;
};

// Versions below 4 have no code-page field, so their names always use the default set; version 4
// maps four code pages and treats any other as default.
int CharSetOf(const KraWriteOptions& options) {
  if (options.version < 4) return CHARSET_DEFAULT;
  switch (options.code_page) {
    case 932: return CHARSET_SHIFTJIS;
    case 949: return CHARSET_HANGEUL;
    case 950: return CHARSET_BIG5;
    case 936: return CHARSET_GB2312;
    default: return CHARSET_DEFAULT;
  }
}

// Splits on either slash and drops empty parts, so "a//b\\c" gives a, b and c. A lead byte keeps
// its trail byte, so a trail byte equal to a slash never splits.
std::vector<std::string> SplitComponents(const std::string& path, int charset) {
  std::vector<std::string> parts;
  std::string current;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte(&path[i], charset) != 0 && i + 1 < path.size()) {
      current += path[i];
      current += path[++i];
    } else if (path[i] == '/' || path[i] == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += path[i];
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Only ASCII a-z is folded, and trail bytes are skipped, so the second byte of a double-byte
// character is never changed.
std::string UpperName(const std::string& name, int charset) {
  std::string upper = name;
  for (size_t i = 0; i < upper.size(); ++i) {
    if (IsLeadByte(&upper[i], charset) != 0 && i + 1 < upper.size()) {
      ++i;
    } else if (upper[i] >= 'a' && upper[i] <= 'z') {
      upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    }
  }
  return upper;
}

void PutU16(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  (*out)[at] = static_cast<uint8_t>(value);
  (*out)[at + 1] = static_cast<uint8_t>(value >> 8);
}
void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutU64(std::vector<uint8_t>* out, size_t at, uint64_t value) {
  PutU32(out, at, static_cast<uint32_t>(value));
  PutU32(out, at + 4, static_cast<uint32_t>(value >> 32));
}

// Builds the tree; false for an empty component or a name given twice (letters a-z folded).
bool BuildTree(const std::vector<KraWriteItem>& items, int charset, std::vector<Node>* nodes, std::string* error) {
  // Children are indices rather than pointers, so nodes can grow without breaking links.
  nodes->assign(1, Node{});
  for (const KraWriteItem& item : items) {
    std::vector<std::string> parts = SplitComponents(item.path, charset);
    if (parts.empty()) {
      *error = "empty path";
      return false;
    }
    int at = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
      const bool last = p + 1 == parts.size();
      const std::string upper = UpperName(parts[p], charset);
      // A file and a folder may share a name; two of one kind may not.
      const int want_directory = last ? item.is_directory : 1;
      int found = -1;
      for (int child : (*nodes)[at].children) {
        const Node& other = (*nodes)[child];
        if (other.is_directory == want_directory && UpperName(other.name, charset) == upper) found = child;
      }
      // A repeated folder is reused, so listing a folder and then files inside it is allowed; only
      // a repeated file fails.
      if (found != -1 && last && want_directory == 0) {
        *error = "name given twice: " + item.path;
        return false;
      }
      if (found == -1) {
        Node node;
        node.name = parts[p];
        node.is_directory = want_directory;
        // item points into the caller's vector, which must outlive nodes.
        if (last) node.item = &item;
        nodes->push_back(node);
        found = static_cast<int>(nodes->size()) - 1;
        (*nodes)[at].children.push_back(found);
      }
      at = found;
    }
  }
  return true;
}

}  // namespace

// On success *image holds the whole scrambled archive; otherwise the result is false and *error
// gives the reason. Steps: build the tree, order the folders, write name records, fix table
// offsets, lay out file data, write the header and tables, then scramble every byte from offset 0.
bool BuildKraImage(const std::vector<KraWriteItem>& items, const KraWriteOptions& options, std::vector<uint8_t>* image,
                   std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (options.version < 0 || options.version > KRA_MAX_VERSION) {
    *error = "version must be 0 to 4";
    return false;
  }
  const int charset = CharSetOf(options);
  std::vector<Node> nodes;
  if (!BuildTree(items, charset, &nodes, error)) return false;
  // Only version 2 and later entries carry a packed-size field, so older versions never pack.
  const bool pack = options.packed != 0 && options.version >= 2;
  const size_t header_size = options.version == 4 ? KRA_HEADER_SIZE_V4 : KRA_HEADER_SIZE;
  const size_t entry_size = static_cast<size_t>(KraEntrySize(options.version));

  // Directories in breadth-first order: the root's record first, each one's entries together.
  std::vector<int> directories{0};
  // Appending during an index loop makes this breadth-first: the root comes first, and a folder's
  // position here becomes its record slot.
  for (size_t d = 0; d < directories.size(); ++d) {
    for (int child : nodes[directories[d]].children) {
      if (nodes[child].is_directory != 0) directories.push_back(child);
    }
  }
  std::vector<uint8_t> names;
  for (size_t n = 1; n < nodes.size(); ++n) {
    Node& node = nodes[n];
    const std::string upper = UpperName(node.name, charset);
    // The word count is size / 4 + 1, so the upper-case copy always has NUL padding. An 8-byte
    // name gives 3 words: a 28-byte record with 12 bytes for each copy.
    const size_t words = node.name.size() / 4 + 1;
    if (words > 0xFFFF) {
      *error = "name too long: " + node.name;
      return false;
    }
    node.name_offset = static_cast<uint32_t>(names.size());
    std::vector<uint8_t> record(4 + 8 * words, 0);
    uint32_t parity = 0;
    // The low 16 bits of the upper-case byte sum are stored next to the word count; these are the
    // two fields KraNameKey also holds.
    for (unsigned char c : upper) parity += c;
    PutU16(&record, 0, static_cast<uint32_t>(words));
    PutU16(&record, 2, parity & 0xFFFF);
    std::memcpy(record.data() + 4, upper.data(), upper.size());
    std::memcpy(record.data() + 4 + 4 * words, node.name.data(), node.name.size());
    names.insert(names.end(), record.begin(), record.end());
  }
  // These offsets are relative to the header's end. The header block holds names, then the file
  // table, then the folder records.
  const size_t file_table_offset = names.size();
  const size_t entry_count = nodes.size() - 1;
  const size_t dir_table_offset = file_table_offset + entry_count * entry_size;
  const size_t header_block_size = dir_table_offset + directories.size() * KRA_DIR_RECORD_SIZE;
  // Records follow breadth-first order, so the root's record is always at offset 0.
  for (size_t d = 0; d < directories.size(); ++d) nodes[directories[d]].dir_offset = static_cast<uint32_t>(d * KRA_DIR_RECORD_SIZE);

  // The data area: each file's bytes or packed block, one after another.
  std::vector<uint8_t> data;
  for (size_t n = 1; n < nodes.size(); ++n) {
    Node& node = nodes[n];
    if (node.is_directory != 0) continue;
    const std::string& bytes = node.item->data;
    if (bytes.size() > INT_MAX) {
      *error = "file too large: " + node.item->path;
      return false;
    }
    // Data addresses are relative to the data area, which starts at data_area_offset.
    node.data_address = static_cast<uint32_t>(data.size());
    node.stored_size = static_cast<uint32_t>(bytes.size());
    if (pack) {
      std::vector<uint8_t> block = PackKraBlock(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      node.packed_size = static_cast<uint32_t>(block.size());
      data.insert(data.end(), block.begin(), block.end());
    } else {
      data.insert(data.end(), bytes.begin(), bytes.end());
    }
  }
  const size_t data_area_offset = header_size + header_block_size;
  // The reader seeks with int positions, so the whole image must stay within INT_MAX.
  if (data_area_offset + data.size() > INT_MAX) {
    *error = "archive too large";
    return false;
  }

  std::vector<uint8_t>& out = *image;
  out.assign(data_area_offset, 0);
  PutU16(&out, 0, KRA_MAGIC);
  PutU16(&out, 2, static_cast<uint32_t>(options.version));
  PutU32(&out, 4, static_cast<uint32_t>(header_block_size));
  PutU32(&out, 8, static_cast<uint32_t>(data_area_offset));
  PutU32(&out, 12, static_cast<uint32_t>(header_size));
  PutU32(&out, 16, static_cast<uint32_t>(file_table_offset));
  PutU32(&out, 20, static_cast<uint32_t>(dir_table_offset));
  if (options.version == 4) PutU32(&out, 24, options.code_page);
  std::memcpy(out.data() + header_size, names.data(), names.size());

  size_t next_entry = 0;
  for (size_t d = 0; d < directories.size(); ++d) {
    const Node& dir = nodes[directories[d]];
    // A folder record holds the parent's record offset, the child count and the offset of its
    // first file-table entry. Entries are assigned folder by folder, so each folder's children lie
    // together in child order.
    const size_t record = header_size + dir_table_offset + d * KRA_DIR_RECORD_SIZE;
    uint32_t parent = KRA_NO_PARENT;
    // d != 0 keeps the root at KRA_NO_PARENT; other folders find their parent by scanning every
    // folder's children.
    for (size_t p = 0; p < directories.size() && d != 0; ++p) {
      for (int child : nodes[directories[p]].children) {
        if (child == directories[d]) parent = nodes[directories[p]].dir_offset;
      }
    }
    PutU32(&out, record + 4, parent);
    PutU32(&out, record + 8, static_cast<uint32_t>(dir.children.size()));
    PutU32(&out, record + 12, static_cast<uint32_t>(next_entry * entry_size));
    for (int child : dir.children) {
      const Node& node = nodes[child];
      const size_t at = header_size + file_table_offset + next_entry * entry_size;
      PutU32(&out, at, node.name_offset);
      // Three times follow: creation at 8, then the write time twice at 16 and 24; the root and
      // other folders not given as items get 0.
      PutU32(&out, at + 4, node.is_directory != 0 ? KRA_ATTRIBUTE_DIRECTORY : platform::FILE_ATTRIBUTE_NORMAL);
      const platform::FileTime created = node.item != nullptr ? node.item->creation_time : 0;
      const platform::FileTime written = node.item != nullptr ? node.item->write_time : 0;
      PutU64(&out, at + 8, created);
      PutU64(&out, at + 16, written);
      PutU64(&out, at + 24, written);
      // For a folder this field holds its record offset in the folder table, not a data address.
      PutU32(&out, at + 32, node.is_directory != 0 ? node.dir_offset : node.data_address);
      PutU32(&out, at + 36, node.stored_size);
      // A stored file also writes KRA_NOT_PACKED here, because its packed_size keeps that default.
      if (options.version >= 2) PutU32(&out, at + 40, node.is_directory != 0 ? KRA_NOT_PACKED : node.packed_size);
      ++next_entry;
    }
  }
  out.insert(out.end(), data.begin(), data.end());

  KraKey key;
  if (options.second_key != 0) {
    MakeSecondKraKey(&key);
  } else {
    MakeKraKey(options.key_string, &key);
  }
  // Scrambling starts at position 0, so the key index of each byte is its file offset mod 12,
  // which readers rely on when they descramble by absolute position.
  ScrambleKraBytes(static_cast<int64_t>(out.size()), out.data(), 0, &key);
  return true;
}

namespace {

// Each folder is appended before its contents, with '/'-joined paths relative to the top folder. A
// find that fails counts as an empty folder. A read error ends the loop at that level, and depth
// is limited to 64.
bool CollectInto(const std::string& folder, const std::string& prefix, std::vector<KraWriteItem>* items,
                 std::string* error, int depth) {
  if (depth > 64) {
    *error = "folders nested too deeply: " + folder;
    return false;
  }
  platform::FindData data{};
  const std::string pattern = folder + "/*";
  int find = platform::FindFirstFileA(pattern.c_str(), &data);
  if (find < 0) return true;  // an empty folder
  bool ok = true;
  do {
    const std::string name = data.name;
    if (name == "." || name == "..") continue;
    KraWriteItem item;
    item.path = prefix + name;
    item.creation_time = data.creation_time;
    item.write_time = data.last_write_time;
    item.is_directory = (data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
    if (item.is_directory != 0) {
      items->push_back(item);
      ok = CollectInto(folder + "/" + name, item.path + "/", items, error, depth + 1);
      continue;
    }
    const std::string path = folder + "/" + name;
    platform::KernelFile f = platform::CreateFileA(path.c_str(), platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                                   platform::OPEN_EXISTING);
    // A missing or oversized file reads nothing, and the check below turns this into an error.
    const int64_t size = f == platform::INVALID_HANDLE_VALUE ? -1 : platform::GetFileSize(f);
    uint32_t got = 0;
    if (size >= 0 && size <= INT_MAX) {
      item.data.resize(static_cast<size_t>(size));
      platform::ReadFile(f, item.data.data(), static_cast<uint32_t>(size), &got);
    }
    if (f != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(f);
    if (size < 0 || size > INT_MAX || got != static_cast<uint32_t>(size)) {
      *error = "cannot read " + path;
      ok = false;
    }
    // The item is kept even when the read failed; the false result tells the caller.
    items->push_back(std::move(item));
  } while (ok && platform::FindNextFileA(find, &data) != 0);
  platform::FindClose(find);
  return ok;
}

}  // namespace

bool CollectKraFolder(const char* folder, std::vector<KraWriteItem>* items, std::string* error) {
  std::string ignored;
  return CollectInto(folder, "", items, error != nullptr ? error : &ignored, 0);
}

// Any old archive is deleted first because CREATE_NEW fails on an existing file; the image is then
// written in a single call.
bool WriteKraArchive(const char* folder, const char* archive_path, const KraWriteOptions& options, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  std::vector<KraWriteItem> items;
  std::vector<uint8_t> image;
  if (!CollectKraFolder(folder, &items, error) || !BuildKraImage(items, options, &image, error)) return false;
  platform::DeleteFileA(archive_path);
  platform::KernelFile f = platform::CreateFileA(archive_path, platform::GENERIC_WRITE, platform::FILE_SHARE_NONE,
                                                 platform::CREATE_NEW);
  if (f == platform::INVALID_HANDLE_VALUE) {
    *error = std::string("cannot create ") + archive_path;
    return false;
  }
  const bool written = platform::WriteFile(f, image.data(), static_cast<uint32_t>(image.size()), nullptr) != 0;
  platform::CloseHandle(f);
  if (!written) *error = std::string("cannot write ") + archive_path;
  return written;
}

}  // namespace tervalo
