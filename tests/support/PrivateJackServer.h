#pragma once

#include "support/HangGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

/** A JACK dummy server of the test's own, clocked at 48 kHz with 256-frame periods (or others a
    test asks for; a test may also cap the number of ports the server holds), under a server
    name that JACK_DEFAULT_SERVER points every client of this process at. The name is the one
    given, followed by a mark of the test program's path and of the running test's full name:
    JACK keeps a registry of at most eight names and reclaims a dead server's entry only when a
    server of the same name starts, so the name must not change from run to run; two builds on one
    machine (a sanitizer suite beside the test command) must not start the same one, nor two tests
    of one program, which ctest runs side by side. A test that cannot start it fails.

    While it runs the test is bounded (kMaxTestMs, scaled for sanitized builds): libjack cancels its
    threads as a client deactivates or closes, and under ThreadSanitizer a thread cancelled inside
    the sanitizer's own code may leave libjack waiting for good, in jack_deactivate or in the next
    jack_client_open. Such a test then fails with every thread's stack, not after ctest's limit. */
class PrivateJackServer
{
public:
    static constexpr double kRate = 48000.0;
    static constexpr int kPeriod = 256;
    /** The longest a test may run with its server, start and stop included; the longest takes a
        few tens of seconds. */
    static constexpr int kMaxTestMs = 120000;

    explicit PrivateJackServer (const juce::String& serverName, int periodFrames = kPeriod, int maxPorts = 0)
        : name (nameFor (serverName, runningTest()))
        , period (periodFrames)
        , portMax (maxPorts)
    {
        // One private server at a time on the machine, whichever build's test runs it (the
        // application tests' servers take the same lock): servers started side by side lose
        // clients to each other (a client that has just joined its own server finds its socket
        // gone, libjack naming it after the client alone), which parallel test runs showed.
        lockFd = ::open ("/tmp/tonarium-private-jack-server.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (lockFd >= 0)
            ::flock (lockFd, LOCK_EX);
        // From here on: the wait for the machine's one server is not this test's.
        guard.emplace ("a test with the private JACK server " + name, kMaxTestMs);
        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        started = start();
    }

    /** Stopped as a user would stop it, so that it leaves the registry entry free. */
    ~PrivateJackServer()
    {
        stop (SIGTERM);
        guard.reset();
        if (lockFd >= 0)
            ::close (lockFd); // gives the machine's next test its turn
    }

    /** Starts the server (its output thrown away) and waits until a client can join it (15 s at most).
        The server ends with the thread that started it: a test process that dies of a sanitizer's
        report or a signal would otherwise leave it running, holding one of the registry's eight
        places until someone stops it by hand. */
    bool start()
    {
        juce::StringArray command { "jackd", "--no-realtime", "-n", name };
        if (portMax > 0)
            command.addArray ({ "--port-max", juce::String (portMax) });
        command.addArray ({ "-d", "dummy", "-r", juce::String ((int) kRate), "-p", juce::String (period) });
        std::vector<std::string> words;
        for (const auto& word : command)
            words.push_back (word.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid < 0)
        {
            pid = 0;
            return false;
        }
        if (pid == 0)
        {
            // Only calls safe between fork and exec in a process with threads.
            if (::prctl (PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
                ::_exit (127);
            const int quiet = ::open ("/dev/null", O_WRONLY);
            if (quiet >= 0)
            {
                ::dup2 (quiet, 1);
                ::dup2 (quiet, 2);
            }
            ::execvp ("jackd", argv.data());
            ::_exit (127);
        }

        for (int i = 0; i < 150; ++i)
        {
            if (answers())
                return true;
            if (int status = 0; ::waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = 0;
                return false;
            }
            juce::Thread::sleep (100);
        }
        return false;
    }

    /** The server name for a test (its full name, parameter included) of this program. Kept short:
        the server's socket paths must fit in a socket address. */
    static juce::String nameFor (const juce::String& serverName, const juce::String& testName)
    {
        const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        return serverName + "-" + juce::String::toHexString ((program + "/" + testName).hashCode());
    }

    /** The full name of the test running now ("Periods/InputTakeOnJack.Case/0"), or empty. */
    static juce::String runningTest()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return test == nullptr ? juce::String() : juce::String (test->test_suite_name()) + "." + test->name();
    }

    /** The server's process, while it runs. */
    pid_t processId() const { return pid; }

    /** Kills the server at once, as a crash would, and waits for it to be gone. */
    void kill() { stop (SIGKILL); }

    void stop (int signal)
    {
        if (pid <= 0)
            return;
        ::kill (pid, signal);
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = 0;
    }

    /** A name for a client of the test's own, marked with the server it joins. libjack gives a
        client a notification socket named after the client alone, whatever its server: two
        clients named alike joining two servers on one machine take each other's. */
    static juce::String clientName (const char* role)
    {
        const auto server = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", "default");
        return juce::String (role) + "-" + juce::String::toHexString (server.hashCode());
    }

    static bool answers()
    {
        jack_status_t status {};
        auto* client = jack_client_open (clientName ("TonariumTestProbe").toRawUTF8(), JackNoStartServer, &status);
        if (client == nullptr)
            return false;
        jack_client_close (client);
        return true;
    }

    /** The full names of the ports whose name matches the regular expression, as jack_lsp lists them. */
    static juce::StringArray ports (const char* pattern)
    {
        juce::StringArray names;
        jack_status_t status {};
        auto* client = jack_client_open (clientName ("TonariumTestLister").toRawUTF8(), JackNoStartServer, &status);
        if (client == nullptr)
            return names;
        if (const char** found = jack_get_ports (client, pattern, nullptr, 0))
        {
            for (auto** p = found; *p != nullptr; ++p)
                names.add (*p);
            jack_free (found);
        }
        jack_client_close (client);
        return names;
    }

    juce::String name;
    int period = kPeriod; // frames
    int portMax = 0;      // the server's limit on ports, all clients' together; 0: its default
    bool started = false;

private:
    pid_t pid = 0;
    int lockFd = -1;
    std::optional<HangGuard> guard;
};

/** A JACK client "TonariumTestTone" (marked with its server) with one output port "out" playing a 1000 Hz sine at -6 dBFS
    from a table of one cycle at 48 kHz (48 samples), its peak on a sample, so its zero crossings
    come at exactly steady spacing and its samples can be found again bit for bit. Asked to, it
    stalls one cycle for a while, which the server reports as an xrun. */
class JackToneClient
{
public:
    static constexpr int kPeriodSamples = 48;
    static constexpr double kFrequency = 1000.0;

    JackToneClient()
    {
        const auto amplitude = (float) juce::Decibels::decibelsToGain (-6.0);
        for (int i = 0; i < kPeriodSamples; ++i)
            table[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / kPeriodSamples);

        jack_status_t status {};
        client = jack_client_open (PrivateJackServer::clientName ("TonariumTestTone").toRawUTF8(), JackNoStartServer, &status);
        if (client == nullptr)
            return;
        port = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback (client, process, this);
        jack_set_xrun_callback (client, xrun, this);
        active = port != nullptr && jack_activate (client) == 0;
    }

    ~JackToneClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    /** Connects the tone to a port of another client. */
    bool connectTo (const char* destination) { return active && jack_connect (client, jack_port_name (port), destination) == 0; }

    /** The table index of two consecutive samples, or -1 when no place in the cycle has them. */
    int phaseOf (float first, float second) const
    {
        for (int i = 0; i < kPeriodSamples; ++i)
            if (table[(size_t) i] == first && table[(size_t) ((i + 1) % kPeriodSamples)] == second)
                return i;
        return -1;
    }

    std::array<float, kPeriodSamples> table {};
    bool active = false;
    /** Cycles the server reported late: in one of them a client's block may be lost or repeated. */
    std::atomic<int> xruns { 0 };
    std::atomic<int> stallMs { 0 }; // the next cycle sleeps this long, once

private:
    static int xrun (void* arg)
    {
        ++static_cast<JackToneClient*> (arg)->xruns;
        return 0;
    }

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<JackToneClient*> (arg);
        if (const int ms = self.stallMs.exchange (0); ms > 0)
            ::usleep ((useconds_t) ms * 1000);

        auto* out = static_cast<float*> (jack_port_get_buffer (self.port, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            out[i] = self.table[(size_t) self.phase];
            self.phase = (self.phase + 1) % kPeriodSamples;
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    int phase = 0;
};
