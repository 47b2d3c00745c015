/*
 * Runs a program as a child process with its three standard streams on pipes. RunProgram prepares
 * the argument words and pipes, forks, feeds the input, drains both outputs and finally collects
 * the exit status. RunTool adds the lookup of a built program by name. The order matters: pipe
 * ends are closed as soon as they are done with, since a reader sees the end only when no writer
 * is left.
 */
#include "toolrun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

namespace testcommon {

namespace {

// The words the child executes: the program, or a shell that runs the
// setup commands and then becomes the program.
std::vector<std::string> CommandWords(const std::string& path, const std::vector<std::string>& args,
                                      const std::string& shell)
{
    std::vector<std::string> words;
    // After -c and its command text, the shell takes the next word as $0 and the rest as $@. The
    // path and arguments thus reach exec unchanged, spaces and quotes included.
    if (!shell.empty())
        words = {"/bin/sh", "-c", shell + "; exec \"$0\" \"$@\""};
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// In the child: input, output, directory, then the program. Only
// async-signal-safe calls here.
[[noreturn]] void StartChild(char* const* argv, const char* cwd, int in, int out, int err)
{
    // The copies dup2 makes do not carry the close-on-exec flag, so the streams survive execv.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(127);
    if (cwd[0] != '\0' && chdir(cwd) != 0)
        _exit(127);
    execv(argv[0], argv);
    _exit(127);
}

void FeedInput(int fd, const std::string& input)
{
    // A program that exits without reading must not end the test with SIGPIPE.
    sighandler_t previous = signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input.size()) {
        ssize_t put = write(fd, input.data() + done, input.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        // When the program has closed its input, the rest is dropped and the run goes on.
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    signal(SIGPIPE, previous);
}

// Reads both pipes to their ends, whichever has data, so that a program
// filling one while the other is read never blocks.
void ReadBoth(int outFd, std::string& out, int errFd, std::string& err)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* texts[2] = {&out, &err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; i++) {
            // A closed pipe may report POLLHUP without POLLIN, so any event leads to a read, which
            // then returns 0 at the end.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
                fds[i].fd = -1;
                open--;
                continue;
            }
            texts[i]->append(buffer, static_cast<size_t>(got));
        }
    }
}

} // namespace

ToolRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                   const RunSetup& setup)
{
    std::vector<std::string> words = CommandWords(path, args, setup.shell);
    // These pointers refer into words, which must stay unchanged until the fork. Building them
    // here keeps allocation out of the child.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipes[3][2]; // to the child, from its standard output, from its standard error
    for (int made = 0; made < 3; made++) {
        // Close-on-exec rids the program of the original pipe ends. Otherwise it would hold a
        // write end of its own input and never see that input end.
        if (pipe2(pipes[made], O_CLOEXEC) == 0)
            continue;
        for (int k = 0; k < made; k++) {
            close(pipes[k][0]);
            close(pipes[k][1]);
        }
        throw std::runtime_error("pipe failed");
    }
    int* toChild = pipes[0];
    int* fromChild = pipes[1];
    int* errorsFromChild = pipes[2];
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        StartChild(argv.data(), setup.cwd.c_str(), toChild[0], fromChild[1],
                   setup.mergeStderr ? fromChild[1] : errorsFromChild[1]);
    // The parent drops the child's ends; if it kept the write ends, ReadBoth would wait forever.
    close(toChild[0]);
    close(fromChild[1]);
    close(errorsFromChild[1]);
    FeedInput(toChild[1], setup.input);
    close(toChild[1]);
    ToolRun run;
    ReadBoth(fromChild[0], run.output, errorsFromChild[0], run.error);
    close(fromChild[0]);
    close(errorsFromChild[0]);
    int status = 0;
    // Waiting comes after the pipes are drained, because a child blocked on a full pipe would
    // never exit.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, while a failed start in StartChild shows as 127.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ToolPath(const std::string& tool)
{
    return std::string(TOOL_BIN_DIR "/") + tool;
}

bool ToolBuilt(const std::string& tool)
{
    return access(ToolPath(tool).c_str(), X_OK) == 0;
}

ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args,
                const RunSetup& setup)
{
    return RunProgram(ToolPath(tool), args, setup);
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    // Extraction skips runs of whitespace, and quotes have no meaning: "-o 'a b'" gives three
    // words.
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

} // namespace testcommon
