#include "com/com.h"

#include "deadline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace com {

int Com::write_line(const char* line, int len, int ms)
{
    // Each command starts its exchange afresh: "~M114\r\n" names M114.
    failure = failure_info();
    last_line.clear();
    if (len > 0 && line[0] == '~') {
        int end = 1;
        while (end < len && line[end] != ' ' && line[end] != '\r' && line[end] != '\n')
            ++end;
        failure.command.assign(line + 1, static_cast<size_t>(end - 1));
    }
    int written = 0;
    return note_failure(com_write(line, len, written, ms));
}

int Com::read_reply(char* line, int ms, int size)
{
    int len = 0;
    line[0] = '\0';
    const int r = com_readline(line, size, len, ms);
    // A line beyond what any reply needs, or one holding a NUL byte (whose
    // text would end early and read as something it is not), breaks the
    // protocol like a wrong reply: what follows it is cleared away too.
    if (r == COM_OVERFLOW) {
        note_failure(r);
        return mismatch();
    }
    if (r != COM_OK)
        return note_failure(r);
    last_line.assign(line, std::min(static_cast<size_t>(len), failure_info::reply_shown));
    if (len > 0 && std::memchr(line, '\0', static_cast<size_t>(len)))
        return mismatch();
    return COM_OK;
}

int Com::note_failure(int code)
{
    if (code != COM_OK && failure.code == COM_OK)
        failure.code = code;
    return code;
}

int Com::note_unexpected(int code)
{
    if (failure.code == COM_OK) {
        failure.code = code;
        failure.unexpected = true;
        failure.reply = last_line;
    }
    return code;
}

int Com::note_transport(int code, int os_error)
{
    failure = failure_info();
    failure.code = code;
    failure.os_error = os_error;
    return code;
}

int Com::mismatch()
{
    note_unexpected();
    com_clear_buffer(clear_ms);
    return COM_CMD_FAILURE;
}

int Com::expect_line(const char* expected, int ms)
{
    char line[reply_cap];
    int r = read_reply(line, ms);
    if (r != COM_OK)
        return r;
    return std::strcmp(line, expected) == 0 ? COM_OK : mismatch();
}

int Com::expect_ack(const char* code, int ms)
{
    char ack[64];
    std::snprintf(ack, sizeof ack, "CMD %s Received.", code);
    return expect_line(ack, ms);
}

int Com::expect_ok(int ms) { return expect_line("ok", ms); }

int Com::simple_command(const char* line, const char* code, int ms)
{
    int r = write_line(line, static_cast<int>(std::strlen(line)), ms);
    if (r != COM_OK)
        return r;
    r = expect_ack(code, ms);
    if (r != COM_OK)
        return r;
    return expect_ok(ms);
}

int Com::ask(const char* line, const char* code, char* reply, int ms, int size)
{
    int r = write_line(line, static_cast<int>(std::strlen(line)), ms);
    if (r != COM_OK)
        return r;
    if ((r = expect_ack(code, ms)) != COM_OK)
        return r;
    return read_reply(reply, ms, size);
}

int Com::reply_loop(const char* line, const char* code, int ms, const key_parser& parse)
{
    detail::Deadline deadline(ms);
    int r = write_line(line, static_cast<int>(std::strlen(line)), ms);
    if (r != COM_OK)
        return r;
    r = expect_ack(code, deadline.left());
    if (r != COM_OK)
        return r;
    // Key lines carry what the program gave the printer (its name, the
    // current file), as long as a command line can make them.
    char reply[echo_cap];
    for (;;) {
        // Each read gets only the time left, so a silent printer ends the
        // loop within its limit.
        r = read_reply(reply, deadline.left(), echo_cap);
        if (r != COM_OK)
            return r;
        if (std::strcmp(reply, "ok") == 0)
            return COM_OK;
        if (deadline.expired())
            return note_failure(COM_TIMEOUT);
        const char* colon = std::strchr(reply, ':');
        if (!colon)
            continue;
        std::string key(reply, static_cast<size_t>(colon - reply));
        const char* value = colon + 1;
        while (*value == ' ')
            ++value;
        r = parse(key, std::string(value), reply);
        if (r != COM_OK)
            return note_unexpected(r);
    }
}

} // namespace com
