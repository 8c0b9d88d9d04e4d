/* Preloaded into every process of the emulated i386 Wine (tests/wine-i386.sh)
 * to do the work of Wine's preloader, which Debian's i386 Wine does not ship:
 * reserve the address ranges that Wine keeps for Windows before anything
 * else can take them, and tell Wine's loader where they are. It also mends
 * one way in which qemu differs from a real machine (see below).
 *
 * Without it Wine probes for these ranges with MAP_FIXED_NOREPLACE, which
 * qemu's user mode takes as a mere hint: every probe of a busy range turns
 * into a search of the whole address space and an unmap, and starting Wine
 * takes minutes. A library's constructor runs later than a preloader would,
 * but under qemu the libraries lie just below 0x40000000 and the loader at
 * 0x7d000000, so these ranges are still free then.
 *
 * It acts only in Wine's loader, the one program that defines
 * wine_main_preload_info. The machine that builds it has no 32-bit C
 * library, so it is freestanding and makes its system calls itself. */

struct wine_preload_info {
    void* addr;
    unsigned long size;
};

extern const struct wine_preload_info* wine_main_preload_info __attribute__((weak));

/* Those of Wine's own preloader for i386, the low one cut short of the
 * libraries. */
static const struct wine_preload_info wanted[] = {
    {(void*)0x00010000, 0x00100000}, /* DOS area */
    {(void*)0x00110000, 0x2fef0000}, /* low memory, where programs load */
    {(void*)0x7f000000, 0x03000000}, /* top-down allocations, shared data */
};

static struct wine_preload_info reserved[sizeof wanted / sizeof wanted[0] + 1];

enum { sys_old_mmap = 90, sys_munmap = 91, sys_rt_sigaction = 174, sigxfsz = 25 };

static long system_call(long number, long a, long b, long c, long d) {
    long result;
    __asm__ volatile("int $0x80"
                     : "=a"(result)
                     : "0"(number), "b"(a), "c"(b), "d"(c), "S"(d)
                     : "memory");
    return result;
}

__attribute__((constructor)) static void reserve(void) {
    if (&wine_main_preload_info == 0)
        return;
    int n = 0;
    for (unsigned i = 0; i < sizeof wanted / sizeof wanted[0]; ++i) {
        /* old_mmap takes its six arguments from memory: PROT_NONE, and
         * MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, with no file. */
        const unsigned long protection = 0, flags = 0x02 | 0x20 | 0x4000, no_file = -1UL;
        const unsigned long args[6] = {
            (unsigned long)wanted[i].addr, wanted[i].size, protection, flags, no_file, 0};
        const long got = system_call(sys_old_mmap, (long)args, 0, 0, 0);
        if (got == (long)wanted[i].addr)
            reserved[n++] = wanted[i];
        else if ((unsigned long)got < -4095UL) /* mapped elsewhere: not ours to keep */
            system_call(sys_munmap, got, (long)wanted[i].size, 0, 0);
    }
    wine_main_preload_info = reserved;

    /* The tests ignore SIGXFSZ, so that a write beyond their file size limit
     * fails as on a full disk. qemu forgets a signal ignored before it
     * started and then kills the program with it; ignore it again. A Windows
     * program never gets this signal of its own. */
    const unsigned long ignore[5] = {1 /* SIG_IGN */, 0, 0, 0, 0};
    system_call(sys_rt_sigaction, sigxfsz, (long)ignore, 0, 8);
}
