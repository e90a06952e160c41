// Starts tests/online/fake_server.py for one test process and stops it at
// the end. Everything it serves is on 127.0.0.1.
#pragma once
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/test_io.h"

// Runs a Python server as a child process and shares a temporary directory with it, through which
// a test steers and observes it. start() has to succeed before port, dir and ca mean anything:
// url() builds on the port, put() writes into dir/files and log() rereads dir/log. stop() ends the
// child and then deletes the directory.
struct fake_server {
    pid_t pid = -1;
    int to_child = -1;
    int port = 0;
    std::string dir, ca;

    bool start()
    {
        char tmpl[] = "/tmp/online-test-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        dir = tmpl;
        int in[2], out[2];
        if (pipe(in) || pipe(out))
            return false;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execlp("python3", "python3", FAKE_SERVER, dir.c_str(), (char *)nullptr);
            _exit(127);
        }
        // While the parent held out[1] itself, the read below would never see end of file if the
        // child died early.
        close(in[0]);
        close(out[1]);
        to_child = in[1];
        FILE *f = fdopen(out[0], "r");
        char line[1200] = "";
        // Blocks until the child prints its port and CA path, or exits.
        bool ok = f && fgets(line, sizeof line, f);
        if (f)
            fclose(f);
        char cafile[1024];
        if (!ok || sscanf(line, "PORT %d CA %1023s", &port, cafile) != 2)
            return false;
        ca = cafile;
        return true;
    }

    void stop()
    {
        if (to_child >= 0)
            close(to_child);
        to_child = -1;
        // The check matters because kill with pid -1 would signal every process it may.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        if (!dir.empty())
            system(("rm -rf '" + dir + "'").c_str());
        dir.clear();
    }

    std::string url(const std::string &path) const
    {
        return "https://127.0.0.1:" + std::to_string(port) + path;
    }

    void put(const std::string &name, const std::string &data) const
    {
        std::ofstream(dir + "/files/" + name, std::ios::binary) << data;
    }

    std::string log() const
    {
        std::ifstream f(dir + "/log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

