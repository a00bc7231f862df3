#pragma once

#include <unistd.h>

namespace korvent {

/// A POSIX file descriptor, closed when it goes out of scope.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor() { cerrar(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& otro) noexcept : mFd(otro.mFd) { otro.mFd = -1; }
    Descriptor& operator=(Descriptor&& otro) noexcept
    {
        if (this != &otro) {
            cerrar();
            mFd = otro.mFd;
            otro.mFd = -1;
        }
        return *this;
    }

    /// The descriptor, or -1 when none is open.
    [[nodiscard]] int get() const noexcept { return mFd; }
    /// Closes it now; returns what close() says (a delayed write error shows up here), 0 when none was open.
    int cerrar() noexcept
    {
        if (mFd < 0)
            return 0;
        const int rc = ::close(mFd);
        mFd = -1;
        return rc;
    }

private:
    int mFd = -1;
};

} // namespace korvent
