#pragma once
// CBinFile: a general tagged container. The first 4096 bytes of the file are the header
// area: a 16-byte tag, a record whose content belongs to the subclass, a list of short
// text entries ("attach infos", each a 4-byte little-endian length L > 0 and L bytes of
// text) and zero padding up to 4096. Data behind the header area belongs to the subclass.
//
// A CBinFile belongs to one caller at a time; it takes no lock.
//
// Reports: the three console lines of this class go to standard output:
//   "CBinFile::Open: open file %s error!\n", "CBinFile::Open: file %s format incorrect!\n",
//   "CBinFile::PutAttachInfo: too many attach infos!\n".

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vidorra {

class CBinFile {
 public:
  static constexpr int32_t kHeaderSize = 4096;
  static constexpr int32_t kTagSize = 16;
  static constexpr int32_t kMaxAttachInfos = 256;
  static constexpr int32_t kMaxAttachInfoLength = 1000;

  // Only the first 16 characters of tag count (shorter tags are padded with zeros).
  explicit CBinFile(const char* tag);
  virtual ~CBinFile();
  CBinFile(const CBinFile&) = delete;
  CBinFile& operator=(const CBinFile&) = delete;

  // mode: null ("rb" when forRead, "wb" otherwise), "ab+" or "rb+"; any other text fails.
  // Reading (forRead, or a mode given) checks the tag and reads the header area; a header
  // the subclass rejects in ReadRecord fails like a wrong tag ("format incorrect").
  // Writing (not forRead) then writes the whole header area. On success the file position
  // is 4096, the start of the data. In "ab+" every write goes to the end of the file, so
  // the header area can only be laid down while the file is empty: an existing file keeps
  // its header, and later header writes (blocks, attach infos) fail without writing.
  bool Open(const char* path, bool forRead, const char* mode = nullptr);
  // Why the last Open (or a subclass's read after it) failed, in a few words on one line
  // ("no such file", "block 2 reaches past the end of the file"); empty after a success.
  const std::string& FailureReason() const { return m_strFailure; }
  // False when no file is open. Forgets the attach infos read or put so far.
  bool Close();
  bool IsOpen() const { return m_file != nullptr; }
  bool IsReadMode() const { return m_bReadMode; }
  const std::string& Path() const { return m_strPath; }

  // Read or write the whole header area; both leave the file position where it was.
  // ReadHeader fails when the tag differs or ReadRecord rejects the record.
  // WriteHeader fails in read mode, on a write error, when the record reaches past 4096,
  // and in "ab+" mode once the file is not empty.
  // An attach info that does not fit (with room for the closing zero length) is left out
  // of the file together with every later one.
  bool ReadHeader();
  bool WriteHeader();

  // Write mode only. Appends one text (cut to 1000 characters) and rewrites the header.
  // Refuses an empty text (its zero length would end the list for readers) and a 257th.
  bool PutAttachInfo(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool PutAttachInfo(const std::string& text);
  // Write mode only: forgets every text and rewrites the header.
  bool ClearAttachInfos();
  // Read mode only: iterate over the texts read from the file. GetNextAttachInfo returns
  // null when no file is open, in write mode, or after the last text. The pointer stays
  // valid until the texts change (Open, Close, ReadHeader, Put/ClearAttachInfos).
  bool RewindAttachInfos();
  const char* GetNextAttachInfo();
  int32_t AttachInfoCount() const { return static_cast<int32_t>(m_attachInfos.size()); }

  // The file's integer form: 32-bit signed, little-endian.
  static void EncodeInt32(int32_t value, uint8_t* out) {
    const auto u = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(u);
    out[1] = static_cast<uint8_t>(u >> 8);
    out[2] = static_cast<uint8_t>(u >> 16);
    out[3] = static_cast<uint8_t>(u >> 24);
  }
  static int32_t DecodeInt32(const uint8_t* in) {
    return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                                (static_cast<uint32_t>(in[2]) << 16) |
                                (static_cast<uint32_t>(in[3]) << 24));
  }

 protected:
  // Tag check at the start of the file: true in write mode without reading.
  virtual bool CheckTag();
  // Read or write the subclass record at the current position (offset 16). ReadRecord
  // returns false for a record that cannot be trusted; fileSize is the file's length.
  virtual bool ReadRecord(int64_t fileSize);
  virtual bool WriteRecord();
  virtual void OnOpened() {}
  virtual void OnClose() {}
  // Subclasses: records why a read failed (kept by Open when ReadRecord rejects the record).
  void SetFailureReason(std::string reason) { m_strFailure = std::move(reason); }

  // Little-endian primitives for subclasses; false on a short read or a failed write.
  bool ReadInt32(int32_t& value);
  bool WriteInt32(int32_t value);
  // Reads up to length bytes at offset; returns the number of bytes read (−1 on error).
  int64_t ReadAt(int64_t offset, void* buffer, int64_t length);
  bool WriteBytes(const void* data, int64_t length);
  bool Seek(int64_t offset);
  int64_t Tell();
  int64_t FileSize();  // moves the file position to the end

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  char m_szTag[kTagSize + 1] = {};
  std::vector<std::string> m_attachInfos;  // at most 256
  int32_t m_nCursor = 0;                   // next text GetNextAttachInfo returns
  std::string m_strPath;
  std::string m_strFailure;
  bool m_bReadMode = true;
  bool m_bAppend = false;  // opened "ab+"
  std::unique_ptr<std::FILE, FileCloser> m_file;
};

}  // namespace vidorra
