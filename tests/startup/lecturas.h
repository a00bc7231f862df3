#pragma once

// Read errors of a failing disk, injected under SQLite: a file system layer (a VFS) of the test's
// own, made the default, that passes every call to the real one, except that while the calling
// thread asks for it, reads of the shop's database past its first page come back short, as a disk
// that could not read a sector does. SQLite fills such a page with zeros and finds it "malformed".
// It also lets a test stop the program in the middle of writing the shop's database.
#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace lecturas {

inline thread_local bool tFallar = false;

/// While set, called before each write to the shop's database file, on the writing thread.
inline std::atomic<void (*)()> gAntesDeEscribir{nullptr};

struct Archivo
{
    sqlite3_file base;
    sqlite3_file* real;
    bool esLaBase;
};

inline sqlite3_vfs* real()
{
    static sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

inline sqlite3_file* de(sqlite3_file* f)
{
    return reinterpret_cast<Archivo*>(f)->real;
}

inline int leer(sqlite3_file* f, void* datos, int cuantos, sqlite3_int64 desde)
{
    if (tFallar && reinterpret_cast<Archivo*>(f)->esLaBase && desde >= 4096) {
        std::memset(datos, 0, static_cast<size_t>(cuantos));
        return SQLITE_IOERR_SHORT_READ;
    }
    return de(f)->pMethods->xRead(de(f), datos, cuantos, desde);
}

inline const sqlite3_io_methods* metodos()
{
    static const sqlite3_io_methods m = {
        3,
        [](sqlite3_file* f) { return de(f)->pMethods->xClose(de(f)); },
        leer,
        [](sqlite3_file* f, const void* d, int n, sqlite3_int64 o) {
            if (void (*antes)() = gAntesDeEscribir.load(); antes != nullptr && reinterpret_cast<Archivo*>(f)->esLaBase)
                antes();
            return de(f)->pMethods->xWrite(de(f), d, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 n) { return de(f)->pMethods->xTruncate(de(f), n); },
        [](sqlite3_file* f, int fl) { return de(f)->pMethods->xSync(de(f), fl); },
        [](sqlite3_file* f, sqlite3_int64* n) { return de(f)->pMethods->xFileSize(de(f), n); },
        [](sqlite3_file* f, int l) { return de(f)->pMethods->xLock(de(f), l); },
        [](sqlite3_file* f, int l) { return de(f)->pMethods->xUnlock(de(f), l); },
        [](sqlite3_file* f, int* r) { return de(f)->pMethods->xCheckReservedLock(de(f), r); },
        [](sqlite3_file* f, int op, void* a) { return de(f)->pMethods->xFileControl(de(f), op, a); },
        [](sqlite3_file* f) { return de(f)->pMethods->xSectorSize(de(f)); },
        [](sqlite3_file* f) { return de(f)->pMethods->xDeviceCharacteristics(de(f)); },
        [](sqlite3_file* f, int p, int n, int e, void volatile** mapa) {
            return de(f)->pMethods->xShmMap(de(f), p, n, e, mapa);
        },
        [](sqlite3_file* f, int o, int n, int fl) { return de(f)->pMethods->xShmLock(de(f), o, n, fl); },
        [](sqlite3_file* f) { de(f)->pMethods->xShmBarrier(de(f)); },
        [](sqlite3_file* f, int d) { return de(f)->pMethods->xShmUnmap(de(f), d); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return de(f)->pMethods->xFetch(de(f), o, n, p); },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return de(f)->pMethods->xUnfetch(de(f), o, p); },
    };
    return &m;
}

inline int abrir(sqlite3_vfs* /*vfs*/, const char* nombre, sqlite3_file* f, int banderas, int* salida)
{
    auto* archivo = reinterpret_cast<Archivo*>(f);
    archivo->real = reinterpret_cast<sqlite3_file*>(archivo + 1);
    archivo->base.pMethods = nullptr;
    archivo->esLaBase =
        (banderas & SQLITE_OPEN_MAIN_DB) != 0 && nombre != nullptr && std::strstr(nombre, "data/db/data.db") != nullptr;
    const int rc = real()->xOpen(real(), nombre, archivo->real, banderas, salida);
    if (archivo->real->pMethods != nullptr)
        archivo->base.pMethods = metodos();
    return rc;
}

/// Makes the layer SQLite's default, once per process; connections opened from then on go through it.
inline void instalar()
{
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs v = *real();
        v.zName = "lecturas-que-fallan";
        v.szOsFile = static_cast<int>(sizeof(Archivo)) + real()->szOsFile;
        v.xOpen = abrir;
        v.pNext = nullptr;
        return v;
    }();
    static const bool registrado = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    (void)registrado;
}

/// Reads of the shop's database on this thread fail while it lives.
class Fallan
{
public:
    Fallan() { tFallar = true; }
    ~Fallan() { tFallar = false; }
    Fallan(const Fallan&) = delete;
    Fallan& operator=(const Fallan&) = delete;
};

} // namespace lecturas
