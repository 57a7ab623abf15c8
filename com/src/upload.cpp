/*
 * Holds the upload steps that do not depend on the transport, and the commands that start a print.
 * A transport's com_send_file calls upload_start, which announces the file with M28, then sends
 * the blocks that next_block supplies, and closes with upload_end and upload_result. send_file and
 * send_print choose the remote path and go through com_send_file. The steps share abort_flag and
 * the failure record, and each reply must be read in order, since the next command would otherwise
 * read a leftover line.
 */
#include "com/com.h"

#include "command_line.h"

#include <cstring>

namespace com {

// Runs before the file is opened or anything is sent, so a bad argument leaves the printer
// untouched. The 20 is room for the longest long long, so a 30-character path counts as 5 + 20 + 1
// + 30 + 2 = 58.
int Com::check_upload_args(const std::string& remote_path, const std::string& md5)
{
    if (remote_path.empty() || !detail::text_ok(remote_path) || !detail::text_ok(md5))
        return COM_INVALID_ARGS;
    // "~M28 <size> <path>\r\n" and "~M29 <md5>\r\n" must fit for any size.
    const size_t m28 = 5 + 20 + 1 + remote_path.size() + 2;
    const size_t m29 = 5 + md5.size() + 2;
    if (m28 >= static_cast<size_t>(line_cap) || m29 >= static_cast<size_t>(line_cap))
        return COM_INVALID_ARGS;
    return COM_OK;
}

int Com::upload_open(FileHandle& file, long long& size, const char* tag)
{
    if (!file.open()) {
        log_msg(tag, "open file failed");
        return COM_FILE;
    }
    // The size of what was opened, not of whatever the path names later;
    // a FIFO or a device has none and is refused.
    size = file.get_open_size();
    if (size < 0) {
        log_msg(tag, "get file size failed");
        return COM_FILE;
    }
    return COM_OK;
}

// On COM_OK the printer has accepted the name and size, and the next bytes it expects are file
// data. Any other result means no data may follow.
int Com::upload_begin(long long size, const std::string& remote_path, int ms, const char* tag)
{
    detail::CommandLine line;
    line.addf("~M28 %lld ", size).add(remote_path).add("\r\n");
    if (!line.ok())
        return COM_INVALID_ARGS;
    int r = write_line(line.data(), line.size(), ms);
    if (r != COM_OK) {
        log_msg(tag, "send M28 failed");
        return r;
    }
    char reply[reply_cap];
    if ((r = read_reply(reply, ms)) != COM_OK) {
        log_msg(tag, "recv M28 failed");
        return r;
    }
    if (std::strcmp(reply, "CMD M28 Received.") != 0) {
        log_msg(tag, "recv invalid M28 response");
        return mismatch();
    }
    // This line can repeat the remote path, so it gets the larger buffer.
    char echo[echo_cap];
    if ((r = read_reply(echo, ms, echo_cap)) != COM_OK) {
        log_msg(tag, "recv 'Writing to file' or 'open failed' failed");
        return r;
    }
    if (std::strncmp(echo, "Writing to file:", 16) == 0) {
        if ((r = read_reply(reply, ms)) != COM_OK)
            return r;
        if (std::strcmp(reply, "ok") != 0) {
            log_msg(tag, "cmd failure");
            return mismatch();
        }
        return COM_OK;
    }
    if (std::strcmp(echo, "out of space") == 0) {
        log_msg(tag, "out of space");
        // The refusal is followed by its own "ok", which is read here so that it does not answer
        // the next command.
        if ((r = read_reply(reply, ms)) != COM_OK)
            return r;
        if (std::strcmp(reply, "ok") != 0)
            com_clear_buffer(clear_ms);
        // COM_NO_SPACE is returned and not the general command failure, so the caller can tell a
        // full printer from a broken exchange.
        return note_failure(COM_NO_SPACE);
    }
    log_msg(tag, "cmd failure");
    return mismatch();
}

int Com::upload_start(FileHandle& file, long long& size, const std::string& remote_path,
                      const std::string& md5, int ms, const char* tag, const char* begin_tag)
{
    // A cancel left over from an earlier upload must not stop this one.
    abort_flag.store(false);
    int r = check_upload_args(remote_path, md5);
    // No command has been sent yet, so note_transport replaces the record of the previous
    // exchange. Later failures are recorded by the exchange itself.
    if (r != COM_OK)
        return note_transport(r);
    if ((r = upload_open(file, size, tag)) != COM_OK)
        return note_transport(r);
    return upload_begin(size, remote_path, ms, begin_tag);
}

// The acknowledgement has its own limit, apart from the other replies, because a transport may
// need to wait longer for it.
int Com::upload_end(const std::string& md5, int ack_ms, int ms)
{
    detail::CommandLine line;
    if (md5.empty())
        line.add("~M29\r\n");
    else
        line.add("~M29 ").add(md5).add("\r\n");
    if (!line.ok())
        return COM_INVALID_ARGS;
    int r = write_line(line.data(), line.size(), ms);
    if (r != COM_OK)
        return r;
    if ((r = expect_line("CMD M29 Received.", ack_ms)) != COM_OK)
        return r;
    if ((r = expect_line("Done saving file.", ms)) != COM_OK)
        return r;
    return expect_ok(ms);
}

// COM_OK with n at 0 means that all data has been handed out; on errors n is 0 too. The cancel
// flag is looked at once per block, so a cancel takes effect between blocks.
int Com::next_block(FileHandle& file, long long size, long long sent, char* block, int& n,
                    const char* tag)
{
    n = 0;
    if (abort_flag.load()) {
        log_msg(tag, "be canceled");
        return COM_CANCELED;
    }
    if (sent >= size)
        return COM_OK;
    // Exactly the announced size goes out, even when the file has grown.
    const int want = size - sent < upload_block ? static_cast<int>(size - sent) : upload_block;
    // A short read means the file shrank after its size was announced, so the promised byte count
    // can no longer be met.
    if (!file.read_data(block, want, n) || n < want) {
        log_msg(tag, "read file failed");
        n = 0;
        return COM_FILE;
    }
    return COM_OK;
}

// The data phase's error wins, since a failed close is often only its consequence. note_transport
// then also overwrites what the close recorded.
int Com::upload_result(int data_result, int close_result)
{
    if (data_result != COM_OK)
        return note_transport(data_result);
    return close_result;
}

int Com::upload_to_user(const std::string& local_path, const std::string& name,
                        progress_cb progress, void* user, const std::string& md5, int ms,
                        int scale, std::string& remote_path)
{
    std::string file;
    // Only the last path component is used: "jobs/a.gx" becomes "0:/user/a.gx". A name ending in a
    // slash leaves nothing and is refused.
    FileHandle::get_filename(name, file);
    if (file.empty() || !detail::text_ok(name))
        return note_transport(COM_INVALID_ARGS);
    remote_path = "0:/user/" + file;
    return com_send_file(local_path, remote_path, progress, user, scale, md5, ms);
}

int Com::send_file(const std::string& local_path, const std::string& name, progress_cb progress,
                   void* user, const std::string& md5, int ms)
{
    std::string remote_path;
    return upload_to_user(local_path, name, progress, user, md5, ms, 100, remote_path);
}

int Com::send_print(const std::string& local_path, const std::string& name, progress_cb progress,
                    void* user, const std::string& md5, int ms)
{
    std::string remote_path;
    // Scale 99 leaves the 100 for the report below, made once the upload is complete and before
    // the print starts.
    int r = upload_to_user(local_path, name, progress, user, md5, ms, 99, remote_path);
    if (r != COM_OK)
        return r;
    if (progress)
        progress(100, 0.0f, user);
    return start_print(remote_path, ms);
}

// M23 is answered in a fixed order: the acknowledgement, "File opened:", "File selected" and "ok".
// The two middle lines are compared by prefix, as more text may follow.
int Com::start_print(const std::string& remote_path, int ms)
{
    detail::CommandLine line;
    line.add("~M23 ").add(remote_path).add("\r\n");
    if (!line.ok())
        return COM_INVALID_ARGS;
    char reply[echo_cap];
    int r = ask(line.data(), "M23", reply, ms, echo_cap);
    if (r != COM_OK)
        return r;
    if (std::strncmp(reply, "File opened:", 12) != 0)
        return mismatch();
    if ((r = read_reply(reply, ms)) != COM_OK)
        return r;
    if (std::strncmp(reply, "File selected", 13) != 0)
        return mismatch();
    return expect_ok(ms);
}

} // namespace com
