/*
 * Owns one bound IPv4 datagram socket. The constructor binds it and records the port actually
 * used. receive waits with poll, reads one datagram with recvmsg and takes the kernel timestamp
 * from the control data. receiveMany repeats receive until it has count datagrams or one wait
 * times out. Copying is deleted, so the descriptor is closed once, in the destructor.
 */
#pragma once
// A UDP listener on a loopback address that stamps each datagram with the
// kernel's receive time, so gaps do not depend on when the test reads.
#include <QByteArray>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class UdpListener {
public:
    struct Datagram {
        QByteArray data;
        std::chrono::nanoseconds stamp{};
    };

    // Binds ip:port (port 0: any free port); ok() tells whether it worked.
    UdpListener(const char* ip, quint16 port)
    {
        // On failure m_fd stays negative, which ok() reports and which receive would pass to poll.
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        // SO_TIMESTAMPNS asks the kernel to attach a nanosecond receive time to each datagram. If
        // none arrives, stamp keeps its zero default.
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, ip, &sa.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        // Reads back the bound address to learn the port the kernel chose when 0 was requested.
        socklen_t len = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
    }
    ~UdpListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    bool ok() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }

    std::optional<Datagram> receive(int timeoutMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        // Zero means timeout and a negative value means error; both return no datagram. A timeout
        // of 0 checks without waiting.
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        // recvmsg cuts off anything beyond 2048 bytes, and n is then the stored length.
        char buf[2048];
        char control[256];
        iovec iov{buf, sizeof buf};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(m_fd, &msg, 0);
        if (n < 0)
            return std::nullopt;
        Datagram d;
        d.data = QByteArray(buf, static_cast<int>(n));
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts;
                std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                // The stamp is an absolute time; tests only ever subtract two stamps from each
                // other.
                d.stamp = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
            }
        }
        return d;
    }

    // Up to count datagrams, each awaited at most timeoutMs.
    std::vector<Datagram> receiveMany(int count, int timeoutMs)
    {
        std::vector<Datagram> out;
        // Stops at the first timeout, so a short result means fewer arrived than asked for, each
        // within timeoutMs of the previous one.
        while (static_cast<int>(out.size()) < count) {
            auto d = receive(timeoutMs);
            if (!d)
                break;
            out.push_back(*d);
        }
        return out;
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
