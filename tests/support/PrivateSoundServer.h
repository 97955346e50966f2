#pragma once

#include "platform/AudioThreadPriority.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sched.h>

/** A PulseAudio daemon of the test's own: runtime folder, socket, null sink as the default output,
    no autospawn, no D-Bus; PULSE_SERVER points at it while it lives. Its main thread, which passes
    every client's sound to and from the outputs' real-time threads, runs real-time where the
    system lets it: at normal priority a loaded machine held it back from every client for 60 to
    150 ms several times in twenty seconds, a server's fault the application under test cannot mend. */
class PrivateSoundServer
{
public:
    static constexpr double kRate = 48000.0; // the null output's
    static constexpr int kStartMs = 15000;

    PrivateSoundServer()
    {
        folder.getChildFile ("run").createDirectory();
        folder.getChildFile ("state").createDirectory();
        const auto socket = folder.getChildFile ("native").getFullPathName();
        ::setenv ("PULSE_SERVER", ("unix:" + socket).toRawUTF8(), 1);

        started = start();
    }

    /** Starts the daemon (again, after kill) and waits until it answers. */
    bool start()
    {
        const auto socket = folder.getChildFile ("native").getFullPathName();
        const juce::StringArray command {
            "/usr/bin/env", "-u", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "XDG_RUNTIME_DIR=" + folder.getChildFile ("run").getFullPathName(), "PULSE_RUNTIME_PATH=" + folder.getChildFile ("run").getFullPathName(), "PULSE_STATE_PATH=" + folder.getChildFile ("state").getFullPathName(), "pulseaudio", "--daemonize=no", "-n", "--use-pid-file=yes", "--exit-idle-time=-1", "--log-target=file:" + folder.getChildFile ("pulse.log").getFullPathName(), "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L", "module-null-sink sink_name=tonarium_test rate=48000 channels=2"
        };
        if (! daemon.start (command, 0) || ! pumpMessagesUntil ([this]
                                                                { return answers(); },
                                                                kStartMs))
            return false;

        // The daemon sets its own priority as it starts; its main thread is the process's.
        pid = folder.getChildFile ("run").getChildFile ("pid").loadFileAsString().trim().getIntValue();
        const sched_param realTime { AudioThreadPriority::kPriority };
        if (pid > 0)
            sched_setscheduler (pid, SCHED_FIFO, &realTime);
        return true;
    }

    ~PrivateSoundServer()
    {
        stopPlaying();
        daemon.kill();
        daemon.waitForProcessToFinish (5000);
        ::unsetenv ("PULSE_SERVER");
        folder.deleteRecursively();
    }

    bool answers()
    {
        juce::ChildProcess info;
        return info.start ("pactl info") && info.waitForProcessToFinish (5000) && info.readAllProcessOutput().contains ("Default Sink: tonarium_test");
    }

    /** Plays a file into the null output, from another process, as any application would. */
    bool play (const juce::File& wav)
    {
        return player.start (juce::StringArray { "paplay", "--device=tonarium_test", wav.getFullPathName() }, 0);
    }

    void stopPlaying()
    {
        if (player.isRunning())
            player.kill();
    }

    void kill()
    {
        daemon.kill();
        daemon.waitForProcessToFinish (5000);
    }

    juce::String log() const { return folder.getChildFile ("pulse.log").loadFileAsString(); }

    juce::File folder = TestPaths::freshFolder ("pulse");
    bool started = false;
    int pid = 0; // the daemon's, once started

private:
    juce::ChildProcess daemon, player;
};
