// The console host of the page: the program's standard streams and its final wait are the page's,
// through the console contract of console-bridge.js, which answers the C library's reads and
// writes of the three descriptors.
#include "console_host.hpp"

#include "core/console_texts.hpp"

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace {

// A read returns what the page has of one line, or nothing at the end of input.
class DescriptorSource final : public ByteSource {
public:
    explicit DescriptorSource(int descriptor) : descriptor_(descriptor) {}

    std::size_t read(char* buffer, std::size_t capacity) override {
        for (;;) {
            const ssize_t count = ::read(descriptor_, buffer, capacity);
            if (count >= 0) {
                return static_cast<std::size_t>(count);
            }
            if (errno != EINTR) {
                return 0;
            }
        }
    }

private:
    int descriptor_;
};

class DescriptorSink final : public ByteSink {
public:
    explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

    bool write(const char* bytes, std::size_t count) override {
        while (count > 0) {
            const ssize_t written = ::write(descriptor_, bytes, count);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            bytes += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }

private:
    int descriptor_;
};

DescriptorSource standardInput(STDIN_FILENO);
DescriptorSink standardOutput(STDOUT_FILENO);
DescriptorSink standardError(STDERR_FILENO);
TextReader input(standardInput);
TextWriter output(standardOutput);
TextWriter errors(standardError);

}  // namespace

ConsoleInput& consoleInput() { return input; }
ConsoleOutput& consoleOutput() { return output; }
ConsoleOutput& consoleErrors() { return errors; }

// The page's input line hands the program whole lines, and its reads wait for the person.
void prepareInput() {}

// Suspends the program (Asyncify) until the page has taken the final key (console-bridge.js).
extern "C" void somma_await_final_key();

void pauseForKeyPress() {
    consoleOutput() << console_texts::pausePrompt;
    consoleOutput().flush();
    somma_await_final_key();
    consoleOutput() << '\n';
    consoleOutput().flush();
}
