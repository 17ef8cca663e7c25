// BufferedFile: a binary file with a read-write buffer and a sticky failure.
// Once an operation has failed, reads deliver zero bytes, writes and moves are ignored, and the
// position and size queries give -1, until resetStatus.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "runtime/shorttext.h"

class BufferedFile {
public:
    // Positions are signed 32-bit: a read or write that would end at this position or behind
    // it fails, and no seek can name it.
    static constexpr uint32_t positionLimit = 0x80000000u;

    // Always gives an object; a failed open leaves it failed.
    BufferedFile(const ShortText& name, uint16_t modeWord, uint32_t bufferSize);
    ~BufferedFile();  // writes out the buffer, closes
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    bool failed() const { return failed_; }
    // The platform's status of the first failure; ok when the platform reported none (a short
    // read at the end of the file, a position out of reach).
    platform::Status error() const { return error_; }
    void resetStatus() {
        failed_ = false;
        error_ = platform::Status{};
    }

    // Reads count bytes; a short read zero-fills the rest and fails.
    void read(void* target, uint32_t count);
    void write(const void* source, uint32_t count);
    void seek(int32_t position);
    int32_t position() const { return failed_ ? -1 : static_cast<int32_t>(bufferStart_ + cursor_); }
    int32_t size();
    void flush();
    void truncate();
    // Writes out what waits in the buffer, as the close does also after an earlier failure,
    // and has the platform put the file on the disk. False when either fails.
    bool commit();

    // The platform's handle, for a caller that reads through it from a position of its own (a
    // copy of the whole file through this open): what waits in the buffer goes out first, and
    // the handle's file pointer counts as unknown afterwards. The buffer's bytes stay valid.
    platform::FileHandle lendHandle();

    // True when the next byte is already in the buffer: the position is then below the size,
    // and no one needs to ask the platform.
    bool hasBufferedBytes() const { return !failed_ && cursor_ < filled_; }

    // The bytes in the buffer from the current position on, for a reader that scans ahead;
    // none once failed. skipBuffered consumes count of them.
    const char* bufferedBytes(uint32_t& count) const {
        count = failed_ ? 0 : filled_ - cursor_;
        return buffer_ + cursor_;
    }
    void skipBuffered(uint32_t count) { cursor_ += count; }

    // One byte; 0, failed, at the end of the file or on an error.
    uint8_t readByte() {
        if (!failed_ && cursor_ < filled_) return static_cast<uint8_t>(buffer_[cursor_++]);
        return readByteSlow();
    }

private:
    uint8_t readByteSlow();
    bool fill();
    bool writeBack();
    bool placePlatformAt(uint32_t position);
    void fail(platform::Status status = platform::Status{});

    platform::FileHandle handle_ = 0;
    bool open_ = false;
    bool failed_ = false;
    platform::Status error_{};
    char* buffer_ = nullptr;
    uint32_t bufferSize_ = 0;
    uint32_t bufferStart_ = 0;  // file position of buffer_[0]
    uint32_t filled_ = 0;       // valid bytes in the buffer, read or written
    uint32_t cursor_ = 0;       // position within the buffer, at most filled_
    uint32_t dirtyFrom_ = 0;    // written range within the buffer, empty when equal
    uint32_t dirtyTo_ = 0;
    uint32_t platformPosition_ = 0;  // where the platform's file pointer stands
};
