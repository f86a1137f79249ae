/*
 * Opens a tagged file, checks or lays down its header area, and gives subclasses the primitives
 * for the data behind it. ReadHeader and WriteHeader call the ReadRecord and WriteRecord hooks
 * between the tag and the text list, so both hooks must cover the same number of bytes. The texts
 * live in m_attachInfos, and a change to them rewrites the whole header from that list. All calls
 * share one file position: the header calls put it back, while ReadAt and FileSize leave it moved.
 */
#include "effects/BinFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace vidorra {

CBinFile::CBinFile(const char* tag) {
  if (tag != nullptr) std::strncpy(m_szTag, tag, kTagSize);
  m_szTag[kTagSize] = '\0';
}

CBinFile::~CBinFile() {
  // Inside this destructor OnClose resolves to the empty base version, so a subclass that needs
  // its own hook must call Close in its own destructor.
  if (m_file) Close();
}

bool CBinFile::Open(const char* path, bool forRead, const char* mode) {
  if (m_file) Close();
  m_strFailure.clear();
  if (path == nullptr) {
    m_strFailure = "no path";
    return false;
  }

  const char* openMode = nullptr;
  if (mode == nullptr) {
    openMode = forRead ? "rb" : "wb";
  } else if (std::strcmp(mode, "ab+") == 0 || std::strcmp(mode, "rb+") == 0) {
    openMode = mode;
  } else {
    m_strFailure = std::string("unknown open mode ") + mode;
    return false;
  }

  m_file.reset(std::fopen(path, openMode));
  if (!m_file) {
    // Taken before the printf below, which may change errno.
    m_strFailure = std::strerror(errno);
    std::printf("CBinFile::Open: open file %s error!\n", path);
    std::fflush(stdout);
    return false;
  }
  // forRead alone decides whether later writes are refused; a file opened "rb+" with forRead set
  // still counts as read mode.
  m_bReadMode = forRead;
  m_bAppend = std::strcmp(openMode, "ab+") == 0;
  m_strPath = path;
  m_attachInfos.clear();
  m_nCursor = 0;

  auto reject = [&] {
    std::printf("CBinFile::Open: file %s format incorrect!\n", path);
    std::fflush(stdout);
    // The file is gone before OnClose runs here, whereas Close calls the hook with the file still
    // open; an override must cope with both.
    m_file.reset();
    m_attachInfos.clear();
    OnClose();
    return false;
  };

  // A file opened for writing with a mode may still be empty: then there is no header
  // to keep, and the header written below is the first one.
  const int64_t size = FileSize();
  // FileSize left the position at the end, and CheckTag reads from wherever the position is.
  Seek(0);
  // An existing file opened "rb+" for writing is read first, so its texts are in the list and
  // survive the header rewrite below.
  if (forRead || (mode != nullptr && size != 0)) {
    if (!CheckTag()) {
      m_strFailure = size < kTagSize ? "shorter than its tag" : "wrong tag";
      return reject();
    }
    if (!ReadHeader()) {
      if (m_strFailure.empty()) m_strFailure = "the header cannot be read";
      return reject();
    }
  }
  if (!forRead && !(m_bAppend && size != 0) && !WriteHeader()) {
    m_strFailure = "the header cannot be written";
    m_file.reset();
    m_attachInfos.clear();
    OnClose();
    return false;
  }
  // The hook may move the file position, since the seek after it sets the start of the data again.
  OnOpened();
  Seek(kHeaderSize);
  return true;
}

bool CBinFile::Close() {
  if (!m_file) return false;
  OnClose();
  m_attachInfos.clear();
  m_nCursor = 0;
  // A write error that only shows when the buffers reach the disk is still a failure.
  bool ok = true;
  if (!m_bReadMode) ok = std::fflush(m_file.get()) == 0 && !std::ferror(m_file.get());
  // release() keeps the deleter from closing the file a second time, and fclose stands first so
  // that it runs even after a failed flush.
  ok = std::fclose(m_file.release()) == 0 && ok;
  return m_bReadMode ? true : ok;
}

bool CBinFile::CheckTag() {
  if (!m_file) return false;
  // Nothing is compared in write mode; for an existing file ReadHeader does its own tag
  // comparison.
  if (!m_bReadMode) return true;
  char tag[kTagSize];
  if (std::fread(tag, 1, kTagSize, m_file.get()) != static_cast<size_t>(kTagSize)) return false;
  return std::memcmp(tag, m_szTag, kTagSize) == 0;
}

bool CBinFile::ReadRecord(int64_t) { return true; }

bool CBinFile::WriteRecord() { return true; }

bool CBinFile::ReadHeader() {
  if (!m_file) return false;
  const int64_t position = Tell();
  const int64_t fileSize = FileSize();
  if (fileSize < 0) return false;

  bool ok = Seek(0);
  char tag[kTagSize];
  ok = ok && std::fread(tag, 1, kTagSize, m_file.get()) == static_cast<size_t>(kTagSize) &&
       std::memcmp(tag, m_szTag, kTagSize) == 0;
  // The text list is read from wherever the hook stops; with the default hook that is offset 16.
  ok = ok && ReadRecord(fileSize);
  if (ok) {
    m_attachInfos.clear();
    m_nCursor = 0;
    // The list ends at a zero length, at the end of the header area, or at an entry that
    // would reach past it (which no writer produces).
    while (static_cast<int32_t>(m_attachInfos.size()) < kMaxAttachInfos) {
      const int64_t p = Tell();
      int32_t length = 0;
      if (p < 0 || p + 4 > kHeaderSize || !ReadInt32(length) || length <= 0) break;
      // An entry must end inside the header area: with its length field at 3000, the text may take
      // at most 4096 - 3004 = 1092 bytes.
      if (length > kHeaderSize - (p + 4)) break;
      std::string text(static_cast<size_t>(length), '\0');
      if (std::fread(text.data(), 1, text.size(), m_file.get()) != text.size()) break;
      m_attachInfos.push_back(std::move(text));
    }
  }
  Seek(position);
  return ok;
}

bool CBinFile::WriteHeader() {
  if (!m_file || m_bReadMode) return false;
  const int64_t position = Tell();
  // Appended bytes land at the end whatever the seek, so a second header would end up behind the
  // data.
  if (m_bAppend && FileSize() != 0) {
    Seek(position);
    return false;
  }
  bool ok = Seek(0) && WriteBytes(m_szTag, kTagSize) && WriteRecord();
  int64_t p = Tell();
  ok = ok && p >= 0 && p <= kHeaderSize;
  if (ok) {
    // With the default empty record, four texts of 1000 bytes bring p from 16 to 4032; a fifth
    // would need 5040 and ends the loop.
    for (const std::string& text : m_attachInfos) {
      const auto length = static_cast<int64_t>(text.size());
      // 8: the entry's own length and the zero length that ends the list.
      if (p + length + 8 > kHeaderSize) break;
      if (!WriteInt32(static_cast<int32_t>(length)) || !WriteBytes(text.data(), length)) {
        ok = false;
        break;
      }
      p += 4 + length;
    }
  }
  if (ok) {
    static const char zeros[kHeaderSize] = {};
    // The padding also supplies the closing zero length and wipes what a longer earlier list left;
    // p = 4032 gives 64 zeros.
    ok = WriteBytes(zeros, kHeaderSize - p);
  }
  ok = Seek(position) && ok;
  return ok;
}

bool CBinFile::PutAttachInfo(const char* format, ...) {
  if (!m_file || m_bReadMode || format == nullptr) return false;
  char buffer[kMaxAttachInfoLength + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return false;
  // vsnprintf returns the uncut length, so 1500 must be brought down to the 1000 characters the
  // buffer really holds.
  return PutAttachInfo(std::string(buffer, std::min(n, kMaxAttachInfoLength)));
}

bool CBinFile::PutAttachInfo(const std::string& text) {
  if (!m_file || m_bReadMode) return false;
  if (static_cast<int32_t>(m_attachInfos.size()) >= kMaxAttachInfos) {
    std::printf("CBinFile::PutAttachInfo: too many attach infos!\n");
    std::fflush(stdout);
    return false;
  }
  if (text.empty()) return false;
  // The text stays in the list even when the header write fails.
  m_attachInfos.push_back(text.substr(0, kMaxAttachInfoLength));
  return WriteHeader();
}

bool CBinFile::ClearAttachInfos() {
  if (!m_file || m_bReadMode) return false;
  m_attachInfos.clear();
  m_nCursor = 0;
  return WriteHeader();
}

bool CBinFile::RewindAttachInfos() {
  if (!m_file || !m_bReadMode) return false;
  m_nCursor = 0;
  return true;
}

const char* CBinFile::GetNextAttachInfo() {
  if (!m_file || !m_bReadMode) return nullptr;
  if (m_nCursor < 0 || m_nCursor >= static_cast<int32_t>(m_attachInfos.size())) return nullptr;
  // The pointer refers to the stored string itself; a text with a zero byte inside appears to end
  // there.
  return m_attachInfos[static_cast<size_t>(m_nCursor++)].c_str();
}

// A short read leaves value untouched.
bool CBinFile::ReadInt32(int32_t& value) {
  uint8_t bytes[4];
  if (!m_file || std::fread(bytes, 1, 4, m_file.get()) != 4) return false;
  value = DecodeInt32(bytes);
  return true;
}

bool CBinFile::WriteInt32(int32_t value) {
  uint8_t bytes[4];
  EncodeInt32(value, bytes);
  return WriteBytes(bytes, 4);
}

int64_t CBinFile::ReadAt(int64_t offset, void* buffer, int64_t length) {
  if (!m_file || length < 0 || !Seek(offset)) return -1;
  if (length == 0) return 0;
  // Reaching the end of the file gives a smaller count, not -1, so callers must compare it with
  // length.
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(length), m_file.get()));
}

bool CBinFile::WriteBytes(const void* data, int64_t length) {
  if (!m_file || length < 0) return false;
  if (length == 0) return true;
  return std::fwrite(data, 1, static_cast<size_t>(length), m_file.get()) ==
         static_cast<size_t>(length);
}

// Refusing negative offsets makes a failed Tell, handed back as a position to restore, fail here
// too.
bool CBinFile::Seek(int64_t offset) {
  return m_file && offset >= 0 && std::fseek(m_file.get(), static_cast<long>(offset), SEEK_SET) == 0;
}

int64_t CBinFile::FileSize() {
  if (!m_file || std::fseek(m_file.get(), 0, SEEK_END) != 0) return -1;
  return Tell();
}

int64_t CBinFile::Tell() { return m_file ? static_cast<int64_t>(std::ftell(m_file.get())) : -1; }

}  // namespace vidorra
