// Sockets on the loopback addresses at ports Windows picks, for the tests
// and the benchmarks that list the machine's endpoints: each is closed when
// its owner goes.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ludra::testing {

// Winsock started for the owner's lifetime.
class Winsock {
public:
    Winsock() { started_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~Winsock() {
        if (started_) WSACleanup();
    }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    bool started() const { return started_; }

private:
    WSADATA data_{};
    bool started_ = false;
};

class Socket {
public:
    Socket(int family, int type) : socket_(::socket(family, type, 0)) {}
    explicit Socket(SOCKET accepted) : socket_(accepted) {}
    ~Socket() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return socket_; }

    // Binds to 127.0.0.1 at a port Windows picks; the port, or 0.
    std::uint16_t bindLoopback4() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return bindAndName(reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Binds to ::1 at a port Windows picks; the port, or 0.
    std::uint16_t bindLoopback6() {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        return bindAndName(reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Binds to :: (every IPv6 address) at a port Windows picks; the port, or 0.
    std::uint16_t bindAny6() {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        return bindAndName(reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Connects to 127.0.0.1 at `port`.
    bool connectLoopback4(std::uint16_t port) {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(port);
        return connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }

private:
    std::uint16_t bindAndName(sockaddr* address, int size) {
        if (socket_ == INVALID_SOCKET || bind(socket_, address, size) != 0) return 0;
        if (getsockname(socket_, address, &size) != 0) return 0;
        const USHORT port = address->sa_family == AF_INET
                                ? reinterpret_cast<sockaddr_in*>(address)->sin_port
                                : reinterpret_cast<sockaddr_in6*>(address)->sin6_port;
        return ntohs(port);
    }

    SOCKET socket_;
};

// A machine with endpoints of every kind, `count` of each: TCP listeners on
// 127.0.0.1 with one connection each (three TCP rows), IPv6 listeners on
// ::1, UDP sockets on 127.0.0.1.
class LoopbackEndpoints {
public:
    explicit LoopbackEndpoints(int count) {
        opened_ = winsock_.started();
        for (int i = 0; i < count && opened_; ++i) {
            auto& listener = add(AF_INET, SOCK_STREAM);
            const std::uint16_t port = listener.bindLoopback4();
            opened_ = port != 0 && listen(listener.get(), 1) == 0 &&
                      add(AF_INET, SOCK_STREAM).connectLoopback4(port);
            if (!opened_) break;
            sockets_.push_back(std::make_unique<Socket>(accept(listener.get(), nullptr, nullptr)));
            auto& listener6 = add(AF_INET6, SOCK_STREAM);
            opened_ = listener6.bindLoopback6() != 0 && listen(listener6.get(), 1) == 0 &&
                      add(AF_INET, SOCK_DGRAM).bindLoopback4() != 0;
        }
    }
    bool opened() const { return opened_; }

private:
    Socket& add(int family, int type) {
        return *sockets_.emplace_back(std::make_unique<Socket>(family, type));
    }

    Winsock winsock_;
    std::vector<std::unique_ptr<Socket>> sockets_;
    bool opened_ = false;
};

}  // namespace ludra::testing
