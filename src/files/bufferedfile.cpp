// BufferedFile over the platform's file services. No platform code beyond platform.h.
// Only the bytes written since the last write-back go back to the file, so that bytes the
// program merely read (and another program may change meanwhile) are never rewritten.
#include "files/bufferedfile.h"

#include "files/files.h"
#include "runtime/memory.h"

// A file position is bufferStart_ plus cursor_, and reads, writes and seeks work inside the buffer
// for as long as they can. The platform is asked only when the buffer runs out, a seek leaves it,
// or written bytes must go out. Those bytes are tracked as one dirty range relative to
// bufferStart_, so writeBack has to run before bufferStart_ moves. The first failure blocks later
// operations until the status is reset.
BufferedFile::BufferedFile(const ShortText& name, uint16_t modeWord, uint32_t bufferSize)
    : bufferSize_(bufferSize > 0 ? bufferSize : 1) {
    buffer_ = static_cast<char*>(mem::allocate(bufferSize_));
    // platformName returns a pointer into holder, so holder must live until openFile has returned.
    ShortText holder;
    const platform::Status status = platform::openFile(platformName(name, holder), modeWord, handle_);
    if (status.failed()) {
        fail(status);
        return;
    }
    open_ = true;
}

BufferedFile::~BufferedFile() {
    if (open_) {
        // Written bytes reach the file even when a later operation failed: they were reported
        // as written.
        failed_ = false;
        writeBack();
        platform::closeFile(handle_);
    }
    mem::release(buffer_);
}

// The first failure wins, so error() names the cause and not a follow-up. Called without a status,
// it marks a failure while error() stays ok.
void BufferedFile::fail(platform::Status status) {
    if (failed_) return;
    failed_ = true;
    error_ = status;
}

// Skips the seek when the pointer already stands there. Setting platformPosition_ to positionLimit
// marks it unknown: no valid position equals that value, so the next call seeks.
bool BufferedFile::placePlatformAt(uint32_t position) {
    if (platformPosition_ == position) return true;
    const platform::Status status = platform::seekFile(handle_, position);
    if (status.failed()) {
        fail(status);
        return false;
    }
    platformPosition_ = position;
    return true;
}

bool BufferedFile::writeBack() {
    if (failed_) return false;
    if (dirtyFrom_ == dirtyTo_) return true;
    const uint32_t from = dirtyFrom_;
    const uint32_t count = dirtyTo_ - dirtyFrom_;
    dirtyFrom_ = dirtyTo_ = 0;
    if (!open_) {
        fail();
        return false;
    }
    if (!placePlatformAt(bufferStart_ + from)) return false;
    uint32_t done = 0;
    const platform::Status status = platform::writeFile(handle_, buffer_ + from, count, done);
    platformPosition_ += done;
    // A short write counts as a failure even when the platform reports none; error() is then ok.
    if (status.failed() || done != count) {
        // The platform's pointer is no longer known for sure.
        platformPosition_ = positionLimit;
        fail(status);
        return false;
    }
    return true;
}

// A new buffer at the current position; false (failed) when it gets no byte.
bool BufferedFile::fill() {
    if (!writeBack()) return false;
    const uint32_t position = bufferStart_ + cursor_;
    bufferStart_ = position;
    // Emptied before the read, so that a fill that fails leaves the position where it was and no
    // stale bytes readable.
    filled_ = cursor_ = 0;
    if (!open_) {
        fail();
        return false;
    }
    uint32_t want = bufferSize_;
    // Keeps the end of the buffer at or below 0x7FFFFFFF; at that position itself nothing is left
    // to read and the fill fails.
    if (want > positionLimit - 1 - position) want = positionLimit - 1 - position;
    if (want == 0) {
        fail();
        return false;
    }
    if (!placePlatformAt(position)) return false;
    uint32_t done = 0;
    const platform::Status status = platform::readFile(handle_, buffer_, want, done);
    if (status.failed()) {
        platformPosition_ = positionLimit;
        fail(status);
        return false;
    }
    platformPosition_ += done;
    filled_ = done;
    if (done == 0) {
        fail();
        return false;
    }
    return true;
}

uint8_t BufferedFile::readByteSlow() {
    if (failed_ || !fill()) return 0;
    // A successful fill holds at least one byte, so this index is valid.
    return static_cast<uint8_t>(buffer_[cursor_++]);
}

void BufferedFile::read(void* target, uint32_t count) {
    char* out = static_cast<char*>(target);
    while (count > 0) {
        // With 10 bytes buffered and 25 wanted, the first round copies 10, then a refill supplies
        // the other 15. If it fails, only the missing 15 are zeroed.
        if (failed_ || (cursor_ == filled_ && !fill())) {
            __builtin_memset(out, 0, count);
            return;
        }
        uint32_t n = filled_ - cursor_;
        if (n > count) n = count;
        __builtin_memcpy(out, buffer_ + cursor_, n);
        cursor_ += n;
        out += n;
        count -= n;
    }
}

void BufferedFile::write(const void* source, uint32_t count) {
    if (failed_) return;
    // Checked for the whole count up front, so a write that would go too far changes nothing.
    if (count > positionLimit - 1 - (bufferStart_ + cursor_)) {
        fail();
        return;
    }
    const char* in = static_cast<const char*>(source);
    while (count > 0) {
        if (cursor_ == bufferSize_) {
            if (!writeBack()) return;
            bufferStart_ += cursor_;
            filled_ = cursor_ = 0;
        }
        uint32_t n = bufferSize_ - cursor_;
        if (n > count) n = count;
        // One range per write-back: a write apart from the pending one sends that one first.
        const bool dirty = dirtyFrom_ != dirtyTo_;
        // With 10 to 20 pending, a write at 20 joins the range, while one at 30 sends 10 to 20 out
        // first. Merging across the gap would rewrite bytes that were only read.
        if (dirty && (cursor_ > dirtyTo_ || cursor_ + n < dirtyFrom_) && !writeBack()) return;
        __builtin_memcpy(buffer_ + cursor_, in, n);
        if (dirtyFrom_ == dirtyTo_) {
            dirtyFrom_ = cursor_;
            dirtyTo_ = cursor_ + n;
        } else {
            if (cursor_ < dirtyFrom_) dirtyFrom_ = cursor_;
            if (cursor_ + n > dirtyTo_) dirtyTo_ = cursor_ + n;
        }
        cursor_ += n;
        if (cursor_ > filled_) filled_ = cursor_;
        in += n;
        count -= n;
    }
}

void BufferedFile::seek(int32_t position) {
    if (failed_) return;
    if (position < 0) {
        fail();
        return;
    }
    const uint32_t target = static_cast<uint32_t>(position);
    // The end of the valid bytes counts as inside, so appending there keeps the buffer.
    if (target >= bufferStart_ && target - bufferStart_ <= filled_) {
        cursor_ = target - bufferStart_;
        return;
    }
    if (!writeBack()) return;
    bufferStart_ = target;
    filled_ = cursor_ = 0;
}

int32_t BufferedFile::size() {
    if (failed_) return -1;
    if (!open_) {
        fail();
        return -1;
    }
    uint32_t bytes = 0;
    const platform::Status status = platform::fileSize(handle_, bytes);
    if (status.failed()) {
        fail(status);
        return -1;
    }
    // Bytes written behind the file's end that are still in the buffer count.
    if (bufferStart_ + filled_ > bytes) bytes = bufferStart_ + filled_;
    if (bytes >= positionLimit) {
        fail();
        return -1;
    }
    return static_cast<int32_t>(bytes);
}

void BufferedFile::flush() {
    if (failed_) return;
    writeBack();
}

// Clears an earlier failure first, since writeBack does nothing while one stands.
bool BufferedFile::commit() {
    if (!open_) return false;
    resetStatus();
    if (!writeBack()) return false;
    const platform::Status status = platform::flushFile(handle_);
    if (status.failed()) fail(status);
    return status.ok();
}

platform::FileHandle BufferedFile::lendHandle() {
    writeBack();
    platformPosition_ = positionLimit;
    return handle_;
}

void BufferedFile::truncate() {
    if (failed_) return;
    // Pending bytes go out before the cut; written later, those behind it would lengthen the file
    // again.
    if (!writeBack()) return;
    if (!open_) {
        fail();
        return;
    }
    const uint32_t position = bufferStart_ + cursor_;
    if (!placePlatformAt(position)) return;
    const platform::Status status = platform::truncateFile(handle_);
    if (status.failed()) {
        fail(status);
        return;
    }
    // Drops the buffered bytes behind the cut, which reads and size() would otherwise still count.
    filled_ = cursor_;
}
