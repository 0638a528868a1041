// The loader threads: textures loaded from files are filled through contexts that share the
// device's objects, so that their decoding and upload overlap what the program loads next. The
// main thread creates the texture object; a loader thread makes its storage and writes every
// level; the main thread waits for that before it draws with, locks, fills or deletes the texture.
// The first fill starts one thread; a fill submitted while every thread is busy starts another, up
// to TextureLoader::kThreads, so that a large texture does not hold up the smaller ones after it.
#include "common/failure.h"
#include "d3d9/gl_backend.h"
#include "win32/win32_internal.h"

#include <algorithm>
#include <cstdio>

#include <future>
#include <system_error>

namespace d3d9gl {

std::unique_ptr<TextureLoader> TextureLoader::Start(SDL_Window* deviceWindow, SDL_GLContext deviceContext)
{
    SDL_Window* window = SpareWindow();
    if (!window || SDL_GL_MakeCurrent(deviceWindow, deviceContext) != 0) return nullptr;
    std::unique_ptr<TextureLoader> loader(new TextureLoader(window));
    if (!loader->addThread(deviceWindow, deviceContext)) return nullptr;
    return loader;
}

bool TextureLoader::addThread(SDL_Window* deviceWindow, SDL_GLContext deviceContext)
{
    SetContextAttributes();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext context = SDL_GL_CreateContext(mWindow);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Creating the context made it current here; the device's context goes back.
    SDL_GL_MakeCurrent(deviceWindow, deviceContext);
    if (!context) return false;
    // The context becomes its thread's before anything is handed to it.
    auto ready = std::make_shared<std::promise<bool>>();
    std::future<bool> started = ready->get_future();
    Worker worker;
    worker.context = context;
    try {
        worker.thread = std::thread([this, context, ready] {
            bool current = SDL_GL_MakeCurrent(mWindow, context) == 0;
            if (current) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            ready->set_value(current);
            if (current) run();
            // SDL keeps the current context in storage of its own for each thread, which only
            // its own threads give back by themselves.
            SDL_TLSCleanup();
        });
    } catch (const std::system_error&) {
        SDL_GL_DeleteContext(context);
        return false;
    }
    bool current = started.get();
    // One that could not make its context current has ended already; the destructor joins it and
    // deletes its context.
    mWorkers.push_back(std::move(worker));
    return current;
}

TextureLoader::~TextureLoader()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWork.notify_all();
    for (Worker& w : mWorkers) {
        if (w.thread.joinable()) w.thread.join();
        SDL_GL_DeleteContext(w.context);
    }
}

std::uint64_t TextureLoader::submit(const GLTexture& texture, Job job)
{
    // The texture object the main thread made is there for the loader's context once this fence is.
    GLsync made = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    const TextureShape& shape = texture.shape;
    Request request{0,  texture.target,        texture.name, texture.format, shape.faces, {}, shape.allLevels,
                    !texture.storageMade, std::move(job), made};
    for (UINT level = 0; level < shape.levels; ++level)
        request.sides.emplace_back(std::max(shape.width >> level, 1u), std::max(shape.height >> level, 1u));
    std::uint64_t ticket;
    bool busy;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ticket = ++mSubmitted;
        request.ticket = ticket;
        mQueue.push_back(std::move(request));
        mUnfinished.insert(ticket);
        busy = mUnfinished.size() > mWorkers.size();
    }
    mWork.notify_one();
    // A fill waiting while every thread is busy starts another, up to kThreads: the first texture
    // need not wait for the others' contexts to be made.
    if (busy && !mNoMoreThreads && mWorkers.size() < kThreads)
        mNoMoreThreads = !addThread(SDL_GL_GetCurrentWindow(), SDL_GL_GetCurrentContext());
    return ticket;
}

HRESULT TextureLoader::wait(std::uint64_t ticket, std::string* why)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mDone.wait(lock, [&] { return mUnfinished.count(ticket) == 0; });
    auto failed = std::find_if(mFailed.begin(), mFailed.end(), [&](const Failure& f) { return f.ticket == ticket; });
    if (failed == mFailed.end()) return D3D_OK;
    HRESULT hr = failed->status;
    *why = std::move(failed->why);
    mFailed.erase(failed);
    return hr;
}

void TextureLoader::hold(bool held)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHeld = held;
    }
    mWork.notify_all();
}

UINT TextureLoader::pending()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<UINT>(mUnfinished.size());
}

void TextureLoader::run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWork.wait(lock, [&] { return mStop || (!mHeld && !mQueue.empty()); });
        if (mQueue.empty()) break;  // stopping, with everything done
        Request request = std::move(mQueue.front());
        mQueue.pop_front();
        lock.unlock();
        lvfail::Clear();
        HRESULT hr = fill(request);
        // The reason a fill recorded on this thread goes with its failure to the main thread.
        std::string why = FAILED(hr) ? lvfail::Take() : std::string();
        request.job = nullptr;  // what it owned (a file, decoded texels) goes now
        lock.lock();
        mUnfinished.erase(request.ticket);
        if (FAILED(hr)) mFailed.push_back({request.ticket, hr, std::move(why)});
        mDone.notify_all();
    }
    lock.unlock();
    SDL_GL_MakeCurrent(mWindow, nullptr);
}

HRESULT TextureLoader::fill(Request& request)
{
    if (request.made) {
        glWaitSync(request.made, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(request.made);
    }
    glBindTexture(request.target, request.name);
    const GLFormat& f = *request.format;
    if (request.makeStorage)
        MakeTextureStorage(request.target, request.glLevels, request.faces, request.sides[0].first,
                           request.sides[0].second, f);
    auto write = [&](UINT face, UINT level, UINT firstRow, UINT rowCount, const void* texels) -> HRESULT {
        if (face >= request.faces || level >= request.sides.size() || !texels) return D3DERR_INVALIDCALL;
        auto [width, height] = request.sides[level];
        if (!RowsInLevel(firstRow, rowCount, height)) return D3DERR_INVALIDCALL;
        RECT rows{0, LONG(firstRow), LONG(width), LONG(firstRow + rowCount)};
        WriteTexels(FaceTarget(request.target, face), level, rows, width, f, texels);
        return D3D_OK;
    };
    HRESULT hr = request.job(write);
    glBindTexture(request.target, 0);
    // The texels are in the texture before the main thread hears that they are.
    glFinish();
    return hr;
}

TextureLoader* GLBackend::loader()
{
    if (!mLoaderTried) {
        mLoaderTried = true;
        if (kGLSharedContexts) mLoader = TextureLoader::Start(mCurrentWindow ? mCurrentWindow : mSDLWindow, mContext);
    }
    return mLoader.get();
}

void GLBackend::finishFill(GLTexture& texture)
{
    std::string why;
    HRESULT hr = mLoader ? mLoader->wait(texture.fillTicket, &why) : D3D_OK;
    texture.fillPending = false;
    // A fill that failed on the loader is reported here, on the thread that made the texture, at
    // the call that first uses it, with the reason the fill gave; the rows it did not write read as
    // zero.
    if (FAILED(hr)) {
        char what[128];
        std::snprintf(what, sizeof what, "a texture's fill on the loader thread failed with %s (0x%08X)",
                      StatusName(hr), static_cast<unsigned>(hr));
        if (!why.empty()) why = ": " + why;
        lvfail::Set("%s%s", what, why.c_str());
        std::fprintf(stderr, "%s: d3d9: %s%s\n", Win32_ProgramName(), what, why.c_str());
    }
    // Another context's changes to an object are seen by this one once it binds the object again.
    ensureCurrent();
    bindUploadTexture(texture.target, texture.name);
}

bool GLBackend::fillLater(BackendTexture& texture, TextureLoader::Job& fill)
{
    TextureLoader* filler = loader();
    if (!filler) return false;
    ensureCurrent();
    GLTexture& t = GLTextureOf(texture);
    t.fillTicket = filler->submit(t, std::move(fill));
    t.fillPending = true;
    t.storageMade = true;
    return true;
}

bool GLBackend::holdFills(bool hold)
{
    TextureLoader* filler = loader();
    if (filler) filler->hold(hold);
    return filler != nullptr;
}

UINT GLBackend::pendingFills() { return mLoader ? mLoader->pending() : 0; }

}  // namespace d3d9gl
