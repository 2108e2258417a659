// What a player waits for when starting Kelbo: the time from the exec of the program to the
// first map of its window, beside a bare Qt Widgets window (bare_window.cpp) timed the
// same way in the same run. Both are started in turn, in the order ABBA, on one X screen of
// the benchmark's own (Xvfb, with openbox managing the windows as a desktop would), each
// with a fresh home folder; Kelbo with a settings file that names a prepared game folder,
// so it starts as a player's copy does. The time is taken when the X server reports the map
// of the window (or of the frame the window manager put around it) to this program, which
// waits for that report in poll(), never by looking now and then.
//
//   bench_startup [--runs N] [--no-wm] [--session-bus] [--verbose] [--kelbo PATH] [--bare PATH]
//
// --no-wm leaves out openbox; --session-bus gives both programs a D-Bus session bus of
// their own, as a desktop has. Prints the medians and their ratio; exits with 1 when a
// window did not appear.

#include "recorder/settings.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kMapDeadline = std::chrono::seconds(60); // a loaded machine is slow, not this slow
constexpr auto kEndDeadline = std::chrono::seconds(10);
constexpr const char *kScreen = "1920x1080x24";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string ErrnoText(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// Milliseconds left until `deadline`, for poll().
int MsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000 * 1000));
}

// A program started by the benchmark, ended (SIGTERM, then SIGKILL) and reaped when it goes.
class Child {
public:
    Child() = default;
    // Starts argv[0] (searched on PATH) with `env`, its output into `log`; `keepFd`, when given, stays
    // open in the child.
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &env, const fs::path &log,
          int keepFd = -1)
    {
        std::vector<char *> args, vars;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &v : env)
            vars.push_back(const_cast<char *>(v.c_str()));
        vars.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (keepFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd); // clears close-on-exec
        const int error = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), vars.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            pid_ = -1;
            throw Failure(argv[0] + ": cannot start it: " + std::strerror(error));
        }
        // Through syscall(): glibc 2.36's header declares pidfd_open without C linkage.
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd_ < 0) {
            const std::string failure = ErrnoText("pidfd_open");
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            throw Failure(failure);
        }
    }
    Child(Child &&other) noexcept { *this = std::move(other); }
    Child &operator=(Child &&other) noexcept
    {
        std::swap(pid_, other.pid_);
        std::swap(pidfd_, other.pidfd_);
        return *this;
    }
    ~Child() { End(); }

    pid_t Pid() const { return pid_; }
    int PidFd() const { return pidfd_; }

    // Whether it has ended, and how, without waiting.
    std::optional<std::string> Ended()
    {
        int status = 0;
        if (pid_ < 0 || waitpid(pid_, &status, WNOHANG) != pid_)
            return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                 : "ended by signal " + std::to_string(WTERMSIG(status));
    }

    // Asks it to end, as the desktop's log-out does, and waits for it; kills it when it
    // takes too long.
    void End()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            pollfd gone{pidfd_, POLLIN, 0};
            if (poll(&gone, 1, MsUntil(Clock::now() + kEndDeadline)) != 1)
                kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (pidfd_ >= 0)
            close(pidfd_);
        pidfd_ = -1;
    }

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
};

// The benchmark's folder: homes, the game folder, the programs' copies, the logs.
class WorkFolder {
public:
    WorkFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kelbo-startup-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw Failure(ErrnoText("mkdtemp"));
        path_ = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    const fs::path &Path() const { return path_; }

private:
    fs::path path_;
};

class XConnection {
public:
    explicit XConnection(const std::string &display)
    {
        int screenNumber = 0;
        c_ = xcb_connect(display.c_str(), &screenNumber);
        if (xcb_connection_has_error(c_))
            throw Failure("cannot connect to the X server on " + display);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        root_ = it.data->root;
        netWmPid_ = Atom("_NET_WM_PID");
        netWmName_ = Atom("_NET_WM_NAME");
        wmCheck_ = Atom("_NET_SUPPORTING_WM_CHECK");
        utf8_ = Atom("UTF8_STRING");
        // Every map, reparenting and property change of the root's children reaches us.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~XConnection() { xcb_disconnect(c_); }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    xcb_connection_t *Get() const { return c_; }
    xcb_window_t Root() const { return root_; }

    bool WindowManagerRunning() const { return !Property(root_, wmCheck_, XCB_ATOM_WINDOW).empty(); }
    bool IsWmCheck(xcb_atom_t atom) const { return atom == wmCheck_; }

    std::optional<std::uint32_t> Pid(xcb_window_t window) const
    {
        const std::string value = Property(window, netWmPid_, XCB_ATOM_CARDINAL);
        if (value.size() < 4)
            return std::nullopt;
        std::uint32_t pid = 0;
        std::memcpy(&pid, value.data(), 4);
        return pid;
    }
    std::string Title(xcb_window_t window) const { return Property(window, netWmName_, utf8_); }

    // The next event, waiting until it comes, `other` (a pidfd) is readable or the deadline
    // passes; null in the last two cases.
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> NextEvent(Clock::time_point deadline, int other)
    {
        for (;;) {
            if (xcb_generic_event_t *event = xcb_poll_for_event(c_))
                return {event, &std::free};
            if (xcb_connection_has_error(c_))
                throw Failure("the X server went away");
            pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {other, POLLIN, 0}};
            const int ready = poll(fds, other >= 0 ? 2 : 1, MsUntil(deadline));
            if (ready < 0 && errno != EINTR)
                throw Failure(ErrnoText("poll"));
            if (ready == 0 || (other >= 0 && (fds[1].revents & POLLIN)))
                return {nullptr, &std::free};
        }
    }

    void DropPendingEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c_))
            std::free(event);
    }

private:
    xcb_atom_t Atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr), &std::free);
        if (!reply)
            throw Failure(std::string("cannot intern ") + name);
        return reply->atom;
    }

    std::string Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, 1024), nullptr),
            &std::free);
        if (!reply || reply->type == XCB_NONE)
            return {};
        return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    xcb_connection_t *c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t netWmPid_ = XCB_NONE, netWmName_ = XCB_NONE, wmCheck_ = XCB_NONE, utf8_ = XCB_NONE;
};

// Starts Xvfb on a display it picks itself and returns the display's name once it
// accepts clients.
std::string StartScreen(Child &server, const fs::path &log)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw Failure(ErrnoText("pipe"));
    try {
        server = Child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", kScreen,
                        "-nolisten", "tcp", "-nolisten", "unix"},
                       {}, log, fds[1]);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        throw Failure("Xvfb did not start (see " + log.string() + ")");
    return ":" + number;
}

// Waits until openbox manages new windows. It names its check window on the root window
// before it is ready for them, and a window mapped in between may stay unmapped for good:
// so a window of our own is mapped, again each second, until openbox frames it.
void WaitForWindowManager(XConnection &x, Child &wm)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    // After a wait that ended without the event looked for.
    const auto checkOn = [&wm, deadline] {
        if (const auto ended = wm.Ended())
            throw Failure("openbox " + *ended);
        if (Clock::now() >= deadline)
            throw Failure("openbox did not take charge of the screen");
    };
    while (!x.WindowManagerRunning())
        if (!x.NextEvent(deadline, wm.PidFd()))
            checkOn();

    xcb_connection_t *c = x.Get();
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, x.Root(), 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    for (bool framed = false; !framed;) {
        xcb_unmap_window(c, probe);
        xcb_map_window(c, probe);
        xcb_flush(c);
        const Clock::time_point retry = std::min(deadline, Clock::now() + std::chrono::seconds(1));
        while (!framed) {
            auto event = x.NextEvent(retry, wm.PidFd());
            if (!event) {
                checkOn();
                break;
            }
            if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY &&
                reinterpret_cast<const xcb_reparent_notify_event_t *>(event.get())->window == probe)
                framed = true;
        }
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
}

// The environment of a program started as a player starts it: the display, a fresh home
// and nothing else of this shell's besides the path and the language.
std::vector<std::string> ProgramEnvironment(const std::string &display, const fs::path &home,
                                            const std::string &busAddress)
{
    std::vector<std::string> env;
    for (const char *name : {"PATH", "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_TIME", "TZ", "USER", "LOGNAME"})
        if (const char *value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    env.push_back("DISPLAY=" + display);
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
    env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
    env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    if (!busAddress.empty())
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
    return env;
}

void MakeHome(const fs::path &home)
{
    for (const char *sub : {".config", ".cache", ".local/share", "run"})
        fs::create_directories(home / sub);
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
}

// A game folder as Kelbo accepts it, with the key bound in the game's own script.
void MakeGameFolder(const fs::path &game)
{
    fs::create_directories(game / "baseEF" / "demos");
    fs::create_directories(game / "baseEF" / "screenshots");
    std::ofstream(game / "stvoyHM.exe") << "MZ";
    std::ofstream(game / "baseEF" / "autoexec.cfg") << "bind F12 \"exec kelbo.cfg\"\n";
}

// A player's settings: the game folder, the key, date and time in the names.
void WriteSettings(const fs::path &file, const fs::path &game)
{
    kelbo::SettingsRecord record{};
    kelbo::SetShortString(record.STVloc, QString::fromStdString(game.string()));
    kelbo::SetShortString(record.BoundKey, QStringLiteral("F12"));
    record.UseDate = kelbo::FlagByte(true);
    record.UseTime = kelbo::FlagByte(true);
    record.JpgQualitySetting = kelbo::kDefaultJpgQuality;
    kelbo::WriteSettingsFile(QString::fromStdString(file.string()), record);
}


// The end of a program's output, for a failure's report.
std::string LogTail(const fs::path &log)
{
    std::ifstream file(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.size() > 2000)
        text = "..." + text.substr(text.size() - 2000);
    return text.empty() ? std::string() : "\n" + log.string() + ":\n" + text;
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The processor time a process has had so far, all its threads together, in milliseconds.
// On a machine that others share it says what the wall time would be on an idle one.
double ProcessorMs(pid_t pid)
{
    double ns = 0;
    std::error_code ec;
    for (const fs::directory_entry &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream stat(task.path() / "schedstat");
        double onCpu = 0;
        if (stat >> onCpu)
            ns += onCpu;
    }
    return ns / 1e6;
}

struct Contender {
    std::string name;
    fs::path program;
    fs::path home;
    fs::path log;
    std::vector<double> ms;
    std::vector<double> cpuMs;
    std::string title; // of the window that was timed
};

// Kelbo keeps its settings beside its executable when it may write there: a copy in a
// folder of its own, with the settings file beside it, leaves the build's folder alone.
// The bare window gets the same treatment.
Contender MakeContender(const std::string &name, const fs::path &program, const fs::path &folder)
{
    Contender who;
    who.name = name;
    fs::create_directories(folder / "bin");
    who.program = folder / "bin" / program.filename();
    fs::copy_file(program, who.program, fs::copy_options::overwrite_existing);
    who.home = folder / "home";
    who.log = folder / "output.log";
    return who;
}

struct Timing {
    double ms;
    double cpuMs;
};

// Starts the contender and returns the milliseconds from just before its exec to the
// report of its window's first map, and the processor time it had used by then; ends it
// again afterwards.
Timing TimeToWindow(XConnection &x, Contender &who, const std::vector<std::string> &env)
{
    x.DropPendingEvents();
    const Clock::time_point start = Clock::now();
    Child program({who.program.string()}, env, who.log);
    const Clock::time_point deadline = start + kMapDeadline;
    std::map<xcb_window_t, xcb_window_t> clientOfFrame; // the window manager's frames
    for (;;) {
        auto event = x.NextEvent(deadline, program.PidFd());
        if (!event) {
            if (const auto ended = program.Ended())
                throw Failure(who.name + " " + *ended + " before its window appeared" + LogTail(who.log));
            throw Failure(who.name + ": no window appeared within a minute" + LogTail(who.log));
        }
        const Clock::time_point at = Clock::now();
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        // Read before the window is asked whose it is: the program goes on meanwhile.
        const double cpuMs = mapped ? ProcessorMs(program.Pid()) : 0;
        switch (event->response_type & 0x7f) {
        case XCB_REPARENT_NOTIFY: {
            const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(event.get());
            if (reparent->parent != x.Root())
                clientOfFrame[reparent->parent] = reparent->window;
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
            const auto frame = clientOfFrame.find(map->window);
            const xcb_window_t client = frame != clientOfFrame.end() ? frame->second : map->window;
            if (x.Pid(client) == static_cast<std::uint32_t>(program.Pid())) {
                who.title = x.Title(client);
                program.End();
                return {std::chrono::duration<double, std::milli>(at - start).count(), cpuMs};
            }
            break;
        }
        default:
            break;
        }
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Options {
    int runs = 20;
    bool windowManager = true;
    bool sessionBus = false;
    bool verbose = false;
    fs::path kelbo = KELBO_PROGRAM;
    fs::path bare = KELBO_BARE_WINDOW;
};

Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--no-wm")
            options.windowManager = false;
        else if (arg == "--session-bus")
            options.sessionBus = true;
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--kelbo" && hasValue)
            options.kelbo = argv[++i];
        else if (arg == "--bare" && hasValue)
            options.bare = argv[++i];
        else
            throw Failure("usage: bench_startup [--runs N] [--no-wm] [--session-bus] [--verbose] "
                          "[--kelbo PATH] [--bare PATH]");
    }
    return options;
}

// A session bus of the benchmark's own; returns its address.
std::string StartSessionBus(Child &bus, const fs::path &work)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw Failure(ErrnoText("pipe"));
    bus = Child({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                 "--print-address=" + std::to_string(fds[1])},
                {"HOME=" + (work / "bus").string()}, work / "dbus.log", fds[1]);
    close(fds[1]);
    std::string address;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(fds[0]);
    if (address.empty())
        throw Failure("dbus-daemon did not start");
    return address;
}

int Run(const Options &options)
{
    WorkFolder work;
    const fs::path &w = work.Path();
    Child server, wm, bus;
    const std::string display = StartScreen(server, w / "xvfb.log");
    XConnection x(display);
    if (options.windowManager) {
        fs::create_directories(w / "wm");
        wm = Child({"openbox", "--sm-disable"}, {"DISPLAY=" + display, "HOME=" + (w / "wm").string()},
                   w / "openbox.log");
        WaitForWindowManager(x, wm);
    }
    const std::string busAddress = options.sessionBus ? StartSessionBus(bus, w) : std::string();

    const fs::path game = w / "Elite Force";
    MakeGameFolder(game);
    Contender bare = MakeContender("bare Qt window", options.bare, w / "bare");
    Contender kelbo = MakeContender("kelbo", options.kelbo, w / "kelbo");
    WriteSettings(kelbo.program.parent_path() / kelbo::kSettingsFileName, game);

    const std::string loadBefore = LoadAverage();
    // One start each that is not counted: it brings the programs and Qt into memory.
    for (Contender *who : {&bare, &kelbo}) {
        fs::remove_all(who->home);
        MakeHome(who->home);
        TimeToWindow(x, *who, ProgramEnvironment(display, who->home, busAddress));
    }
    for (int run = 0; run < options.runs; ++run) {
        // ABBA: what the machine does meanwhile falls on both sides alike.
        Contender *order[2] = {&bare, &kelbo};
        if (run % 2)
            std::swap(order[0], order[1]);
        for (Contender *who : order) {
            fs::remove_all(who->home);
            MakeHome(who->home);
            const Timing timing = TimeToWindow(x, *who, ProgramEnvironment(display, who->home, busAddress));
            who->ms.push_back(timing.ms);
            who->cpuMs.push_back(timing.cpuMs);
            if (options.verbose)
                std::printf("  %-15s %7.1f ms   processor %5.1f ms\n", who->name.c_str(), timing.ms, timing.cpuMs);
        }
    }

    std::printf("Start-up, from exec to the first map of the window: %d runs each, alternating (ABBA), on "
                "Xvfb %s%s%s\n",
                options.runs, kScreen, options.windowManager ? " with openbox" : " without a window manager",
                options.sessionBus ? ", with a session bus" : "");
    std::printf("Load average before: %s, after: %s\n", loadBefore.c_str(), LoadAverage().c_str());
    for (const Contender *who : {&bare, &kelbo}) {
        const auto [least, most] = std::minmax_element(who->ms.begin(), who->ms.end());
        std::printf("  %-15s median %7.1f ms   (min %.1f, max %.1f)   processor time %.1f ms   window \"%s\"\n",
                    who->name.c_str(), Median(who->ms), *least, *most, Median(who->cpuMs), who->title.c_str());
    }
    std::printf("  kelbo / bare    %.2f (ratio of the medians); processor time %.2f\n", Median(kelbo.ms) / Median(bare.ms),
                Median(kelbo.cpuMs) / Median(bare.cpuMs));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return Run(ParseOptions(argc, argv));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        return 1;
    }
}
