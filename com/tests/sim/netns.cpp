/*
 * Builds a pair of connected network namespaces by running the ip tool, and lets a thread enter
 * one of them. The constructor adds the namespaces, runs the link and address commands in order,
 * then waits until both ends have a carrier. The first failure leaves its text in error_text and
 * ends the setup; the destructor deletes whichever namespaces still have a name.
 */
#include "sim/netns.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace sim {

namespace {

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// True once the interface has its carrier: a veth comes up a little after
// "link set up", and on a loaded machine the first datagrams would be lost.
bool carrier(const std::string& ns, const std::string& dev)
{
    const std::string command = "ip -n " + ns + " -o link show " + dev + " 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return false;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    ::pclose(out);
    // Both marks are needed: LOWER_UP reports the carrier, state UP the operational state.
    return text.find("LOWER_UP") != std::string::npos && text.find("state UP") != std::string::npos;
}

} // namespace

NetnsPair::NetnsPair()
{
    static std::atomic<int> counter{0};
    // Process id and counter keep parallel tests apart, for example svcom4711_1c and svcom4711_1p.
    const std::string base = "svcom" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    client = base + "c";
    printer = base + "p";
    if (!run("ip netns add " + client)) {
        error_text = "ip netns add failed (needs root and iproute2)";
        // An empty name tells the destructor that there is nothing to delete.
        client.clear();
        printer.clear();
        return;
    }
    if (!run("ip netns add " + printer)) {
        error_text = "ip netns add failed for the second namespace";
        printer.clear();
        return;
    }
    const std::string steps[] = {
        "ip link add svc0 netns " + client + " type veth peer name svp0 netns " + printer,
        "ip -n " + client + " addr add " + client_ip + "/24 dev svc0",
        "ip -n " + printer + " addr add " + printer_ip + "/24 dev svp0",
        "ip -n " + client + " link set svc0 up",
        "ip -n " + printer + " link set svp0 up",
        // 127.0.0.1 inside the client's namespace, for a printer there.
        "ip -n " + client + " link set lo up",
    };
    // Later steps depend on earlier ones, so the first failure ends the setup.
    for (const std::string& step : steps)
        if (!run(step)) {
            error_text = "failed: " + step;
            return;
        }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(carrier(client, "svc0") && carrier(printer, "svp0"))) {
        if (std::chrono::steady_clock::now() > deadline) {
            error_text = "the test link did not come up";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

NetnsPair::~NetnsPair()
{
    // Deleting a namespace also deletes its end of the veth pair.
    if (!client.empty())
        run("ip netns del " + client);
    if (!printer.empty())
        run("ip netns del " + printer);
}

// Needs a name registered by "ip netns add". The descriptor can be closed afterwards, because the
// thread itself keeps the namespace.
bool enter_netns(const std::string& name)
{
    int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

} // namespace sim
