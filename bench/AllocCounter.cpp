// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/AllocCounter.h"

#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. That test is
// nested because a preprocessor without __has_feature could not parse the call.
#define OMBRELUX_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBRELUX_COUNT_MALLOC 0
#endif
#endif
#ifndef OMBRELUX_COUNT_MALLOC
#define OMBRELUX_COUNT_MALLOC 1
#endif

namespace
{

// These atomics are initialised at compile time, so Note can read them even when malloc is called
// before any constructor has run.
std::atomic<bool> active{false};
std::atomic<long> count{0};
std::atomic<long> presentCount{0};
std::atomic<bool> inPresent{false};
// Set by Install and compared only while active is true, so Install must come before Start.
pthread_t owner;

// Only the thread that measures counts; SDL's audio thread runs on its own.
inline void Note()
{
    // Note runs inside malloc, so nothing here may allocate, or it would call itself without end.
    if (active.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), owner))
    {
        count.fetch_add(1, std::memory_order_relaxed);
        if (inPresent.load(std::memory_order_relaxed))
            presentCount.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

#if OMBRELUX_COUNT_MALLOC

// glibc's allocator under its own names: the replacements below count and
// hand every call on to it, so the memory stays glibc's.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) noexcept
{
    Note();
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) noexcept
{
    Note();
    return __libc_calloc(n, size);
}

void* realloc(void* pointer, std::size_t size) noexcept
{
    // A realloc counts as one allocation even when the block stays where it is.
    Note();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) noexcept
{
    // Not counted, but replaced with the rest so that each block goes back to the allocator it
    // came from.
    __libc_free(pointer);
}
}

// operator new is counted once, by itself, not again by malloc.
static void* RawAllocate(std::size_t size)
{
    // Calls glibc directly to pass by the counting malloc above. A size of zero becomes 1 because
    // operator new must not return null on success.
    return __libc_malloc(size == 0 ? 1 : size);
}

#else

static void* RawAllocate(std::size_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

// SDL's own functions, saved by Install; the wrappers below forward to them.
static SDL_malloc_func sdlMalloc;
static SDL_calloc_func sdlCalloc;
static SDL_realloc_func sdlRealloc;
static SDL_free_func sdlFree;

static void* CountedSdlMalloc(std::size_t size)
{
    Note();
    return sdlMalloc(size);
}

static void* CountedSdlCalloc(std::size_t n, std::size_t size)
{
    Note();
    return sdlCalloc(n, size);
}

static void* CountedSdlRealloc(void* pointer, std::size_t size)
{
    Note();
    return sdlRealloc(pointer, size);
}

#endif

static void* CountedNew(std::size_t size)
{
    Note();
    void* pointer = RawAllocate(size);
    if (pointer == nullptr)
        throw std::bad_alloc();
    return pointer;
}

static void* CountedAlignedNew(std::size_t size, std::align_val_t alignment)
{
    Note();
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment: 40 bytes at alignment 32 become (40 + 31) /
    // 32 * 32 = 64. Zero stays zero here and is raised to one full alignment below.
    const std::size_t rounded = (size + align - 1) / align * align;
    void* pointer = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    if (pointer == nullptr)
        throw std::bad_alloc();
    return pointer;
}

void* operator new(std::size_t size)
{
    return CountedNew(size);
}

void* operator new[](std::size_t size)
{
    return CountedNew(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms hand a null pointer to the caller where CountedNew throws.
    Note();
    return RawAllocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    Note();
    return RawAllocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return CountedAlignedNew(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return CountedAlignedNew(size, alignment);
}

void operator delete(void* pointer) noexcept
{
    // Plain and aligned blocks alike come from the malloc family, so free suits every form of
    // delete, and the size and alignment arguments are not needed.
    std::free(pointer);
}

void operator delete[](void* pointer) noexcept
{
    std::free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    std::free(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    std::free(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}

void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}

void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}

// The game's calls of SDL_RenderPresent land here (this executable's
// definition comes before SDL's), so the allocations of SDL's renderer can
// be told apart from the game's own.
extern "C" void SDL_RenderPresent(SDL_Renderer* renderer)
{
    using PresentFunction = void (*)(SDL_Renderer*);
    // RTLD_NEXT finds the next definition after this one, SDL's. The lookup happens once, before
    // inPresent is set, so its own allocations are not booked as SDL's drawing.
    static PresentFunction sdlPresent =
        reinterpret_cast<PresentFunction>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    inPresent.store(true, std::memory_order_relaxed);
    sdlPresent(renderer);
    inPresent.store(false, std::memory_order_relaxed);
}

namespace alloc_counter
{

void Install()
{
    // The calling thread becomes the one that is counted.
    owner = pthread_self();
#if !OMBRELUX_COUNT_MALLOC
    // The originals must be fetched before the wrappers go in. A second Install would fetch the
    // wrappers themselves, and they would then call each other forever. Frees are not counted, so
    // sdlFree is passed back unchanged.
    SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
    SDL_SetMemoryFunctions(CountedSdlMalloc, CountedSdlCalloc, CountedSdlRealloc, sdlFree);
#endif
}

void Start()
{
    count.store(0, std::memory_order_relaxed);
    presentCount.store(0, std::memory_order_relaxed);
    // Switched on last, so that counting starts from zero.
    active.store(true, std::memory_order_relaxed);
}

long Stop()
{
    active.store(false, std::memory_order_relaxed);
    return count.load(std::memory_order_relaxed);
}

long InsidePresent()
{
    // Stop leaves this value alone, so it can be read afterwards until the next Start clears it.
    return presentCount.load(std::memory_order_relaxed);
}

const char* Coverage()
{
#if OMBRELUX_COUNT_MALLOC
    return "operator new and every malloc/calloc/realloc";
#else
    return "operator new and SDL's allocations (sanitizer build)";
#endif
}

} // namespace alloc_counter
