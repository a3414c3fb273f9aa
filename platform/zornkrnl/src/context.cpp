// Host contexts: the variable stack with its frames, the variable-access
// entry and the call-function entry.  A context belongs to the thread that
// made it; using it from another thread is refused.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "kernel.h"

namespace zornkrnl {
namespace {

constexpr uint64_t kContextMagic = 0x5A4B435458545821ull;  // "ZKCTXTX!"
constexpr std::size_t kChunk = 256;

// Variables live in fixed chunks, so an address stays valid while frames
// are pushed on top of it.
class VarStack {
public:
    int32_t size() const { return static_cast<int32_t>(size_); }

    TObject* at(int32_t i) {
        if (i < 0 || static_cast<std::size_t>(i) >= size_) return nullptr;
        return &chunks_[static_cast<std::size_t>(i) / kChunk][static_cast<std::size_t>(i) % kChunk];
    }

    void grow(int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
            if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<TObject[]>(kChunk));
            TObject* v = &chunks_[size_ / kChunk][size_ % kChunk];
            *v = TObject{};
            value_init_nil(v);
            ++size_;
        }
    }

    void shrink_to(int32_t n) {
        while (static_cast<int32_t>(size_) > n) {
            --size_;
            value_release(&chunks_[size_ / kChunk][size_ % kChunk]);
        }
    }

private:
    std::vector<std::unique_ptr<TObject[]>> chunks_;
    std::size_t size_ = 0;
};

// Frame numbers are process-wide, so a frame of one context never answers
// for a frame of another.
std::atomic<uint64_t> g_frame_serials{0};

struct OpenFrame {
    int32_t base;
    int32_t nvars;
    uint64_t serial;
};

struct ContextPriv {
    ZornCallFn call = nullptr;
    std::thread::id owner = std::this_thread::get_id();
    VarStack stack;
    std::vector<OpenFrame> frames;  // innermost last
};

// ZContext first: the box is standard-layout, so a ZContext* is the box's address.
struct ContextBox {
    ZContext pub;
    uint64_t magic;
    ContextPriv* priv;
};

ContextBox* checked(ZContext* ctx, const char* operation) {
    if (ctx == nullptr) fatal("%s: NULL context", operation);
    auto* box = reinterpret_cast<ContextBox*>(ctx);
    if (box->magic != kContextMagic) fatal("%s: %p is not a live context of this host", operation, static_cast<void*>(ctx));
    if (box->priv->owner != std::this_thread::get_id())
        fatal("%s: the host context is used from a thread other than its script thread", operation);
    return box;
}

TObject* get_var(ZContext* ctx, int32_t index) {
    ContextBox* box = checked(ctx, "variable access");
    return box->priv->stack.at(ctx->frame_base + index);
}

int call_function(const char* name, ZContext* ctx, TObject* args, int32_t count, TObject* result) {
    ContextBox* box = checked(ctx, "call-function");
    if (name == nullptr || count < 0 || (count > 0 && args == nullptr)) return 0;
    return box->priv->call != nullptr ? box->priv->call(name, ctx, args, count, result) : 0;
}

}  // namespace
}  // namespace zornkrnl

using namespace zornkrnl;

extern "C" {

ZORN_API ZContext* Zorn_NewContext(ZornCallFn call, void* embedder) {
    auto priv = std::make_unique<ContextPriv>();
    priv->call = call;
    auto box = std::make_unique<ContextBox>();
    box->pub.call_function = &zornkrnl::call_function;
    box->pub.get_var = &zornkrnl::get_var;
    box->pub.frame_base = 0;
    box->pub.embedder = embedder;
    box->magic = kContextMagic;
    box->priv = priv.release();
    return &box.release()->pub;
}

ZORN_API void Zorn_FreeContext(ZContext* ctx) {
    if (ctx == nullptr) return;
    ContextBox* box = checked(ctx, "Zorn_FreeContext");
    std::unique_ptr<ContextPriv> priv(box->priv);
    std::unique_ptr<ContextBox> owner(box);
    priv->stack.shrink_to(0);
    box->magic = 0;
}

ZORN_API int32_t Zorn_PushFrame(ZContext* ctx, int32_t nvars) {
    ContextBox* box = checked(ctx, "Zorn_PushFrame");
    if (nvars < 0) fatal("Zorn_PushFrame: negative variable count %d", nvars);
    const int32_t previous = ctx->frame_base;
    ctx->frame_base = box->priv->stack.size();
    box->priv->stack.grow(nvars);
    box->priv->frames.push_back(OpenFrame{ctx->frame_base, nvars, ++g_frame_serials});
    return previous;
}

ZORN_API void Zorn_PopFrame(ZContext* ctx, int32_t previous_base) {
    ContextBox* box = checked(ctx, "Zorn_PopFrame");
    if (previous_base < 0 || previous_base > ctx->frame_base)
        fatal("Zorn_PopFrame: base %d is not below the current frame (base %d)", previous_base, ctx->frame_base);
    box->priv->stack.shrink_to(ctx->frame_base);
    if (!box->priv->frames.empty()) box->priv->frames.pop_back();  // frames close innermost first
    ctx->frame_base = previous_base;
}

ZORN_API uint64_t Zorn_FrameSerial(ZContext* ctx, int32_t base) {
    ContextBox* box = checked(ctx, "Zorn_FrameSerial");
    // Frames without variables share their base with the next one; the
    // frame that owns the variables at base is the one asked for.
    for (auto it = box->priv->frames.rbegin(); it != box->priv->frames.rend(); ++it)
        if (it->base == base && it->nvars > 0) return it->serial;
    return 0;
}

ZORN_API TObject* Zorn_StackVar(ZContext* ctx, int32_t absolute_index) {
    return checked(ctx, "Zorn_StackVar")->priv->stack.at(absolute_index);
}

ZORN_API int32_t Zorn_StackSize(ZContext* ctx) { return checked(ctx, "Zorn_StackSize")->priv->stack.size(); }

}  // extern "C"
