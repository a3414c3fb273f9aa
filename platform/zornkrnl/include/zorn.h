/*
 * zorn.h - the Zorn host kernel as a plug-in sees it.
 *
 * This header is the whole contract between the host kernel (libzornkrnl)
 * and a plug-in: value records, tables, strings, handles, the host heap,
 * date numbers, the host context and the code-page conversion the kernel
 * borrows from the operating system.  It is plain C so that any plug-in can
 * include it.
 *
 * Ownership, in one place:
 *   - A TObject owns what its payload points to when the kernel put it there
 *     (Zorn_Set* copies strings into the host heap; tables and handles are
 *     reference counted and a value holds one reference).  Zorn_FreeObjectContent
 *     releases that and leaves nil.
 *   - Zorn_SetConst*StringEx store the caller's pointer without copying; the
 *     caller keeps the buffer alive for as long as the value is used.
 *   - Values returned by Zorn_HashSet* / Zorn_HashGet* are slots inside the
 *     table: valid while the table lives.  Entries never move once created, so
 *     a slot stays valid while more entries are added.
 *   - Zorn_NewObject / Zorn_NewObjects / Zorn_DupObject / Zorn_NewHash return
 *     heap records the caller releases with Zorn_FreeObj / Zorn_FreeObjs.
 *   - Zorn_NewAny returns a handle that nobody references yet; storing it with
 *     Zorn_SetTypeAny takes the first reference.  When the last reference goes
 *     the type's destroy callback runs.  A handle never stored is a leak, and
 *     the kernel's statistics show it.
 *
 * Thread rules:
 *   - The host heap (Zorn_Malloc, Zorn_Realloc2, Zorn_Free), reference counts
 *     of tables, strings and handles, and the statistics are safe from any
 *     thread.
 *   - Reading a table (Zorn_HashGet*, Zorn_HashGetBounds, walking its entry
 *     list) and reading values (Zorn_*Check, Zorn_As*, Zorn_StringLen) may run
 *     on another thread while the script thread runs, as long as nobody
 *     writes that table meanwhile (a script handing a table to background work
 *     must leave it alone until the work is done).
 *   - Writing into a value or table (Zorn_Set*, Zorn_HashSet*, Zorn_ForceTable,
 *     Zorn_FreeObjectContent) is safe on values that thread alone owns, such as
 *     records it made with Zorn_NewObject.
 *   - The host context (call-function, variable access, frames) belongs to the
 *     script thread that called the plug-in; it is never used from another
 *     thread.
 *   - Zorn_AsString of a non-string value returns a thread-local buffer that
 *     stays valid until the next such call on the same thread.
 */
#ifndef ZORN_H
#define ZORN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZORN_API __attribute__((visibility("default")))
#else
#define ZORN_API
#endif

/* ---------------------------------------------------------------- values */

/* Type codes of a TObject (byte 0). */
enum {
    ZT_INT = 0,        /* 32-bit integer */
    ZT_REAL = 1,       /* double */
    ZT_STRING = 2,     /* narrow string; len = characters + 1, 0 = NUL-terminated */
    ZT_TABLE = 5,      /* payload = ZTable* */
    ZT_STROBJ = 6,     /* string object: payload = ZStrObj*, text after a 36-byte header */
    ZT_FUNCTION = 7,   /* function value; payload is the runner's */
    ZT_NIL = 10,
    ZT_BINARY = 11,    /* byte string; len = byte count */
    ZT_EXPR = 13,      /* unevaluated expression; payload = ZExpr* */
    ZT_RAWREF = 18,    /* raw reference; payload = address */
    ZT_INT64 = 20,     /* 64-bit integer */
    ZT_WSTRING = 24,   /* wide string of 16-bit units; len = units + 1, 0 = NUL-terminated */
    ZT_HANDLE = 30     /* handle of a registered handle type; payload = ZAny* */
};

/* Flags in TObject.hflags (byte 13), the kernel's own bookkeeping. */
enum {
    ZF_OWNED = 1       /* the payload buffer belongs to the host heap and is freed with the value */
};

struct ZTable;
struct ZStrObj;
struct ZAny;
struct ZExpr;

#pragma pack(push, 1)
/* The host value record: 18 bytes, packed; argument lists are arrays of it. */
typedef struct TObject {
    uint8_t type;                 /* byte 0: type code */
    union {                       /* bytes 1-8: payload */
        int32_t i;
        double d;
        int64_t i64;
        void *p;
        char *s;
        uint16_t *ws;
        struct ZTable *t;
        struct ZStrObj *so;
        struct ZAny *any;
        struct ZExpr *expr;
    } v;
    int32_t len;                  /* bytes 9-12: length field */
    uint8_t hflags;               /* byte 13: ZF_* */
    uint8_t reserved[3];          /* bytes 14-16 */
    uint8_t temp;                 /* byte 17: 1 = a temporary the plug-in owns */
} TObject;
#pragma pack(pop)

/* String object (type 6): the text starts at byte 36, its length is at byte 16. */
typedef struct ZStrObj {
    int32_t refs;                 /* 0 */
    uint32_t hash;                /* 4 */
    uint8_t pad0[8];              /* 8 */
    int32_t len;                  /* 16: bytes of text, without the NUL */
    uint8_t pad1[16];             /* 20 */
    char text[];                  /* 36: text, NUL-terminated */
} ZStrObj;

/* A table entry: the key record followed directly by the value record. */
typedef struct ZEntry {
    TObject key;
    TObject value;
} ZEntry;

/*
 * Host table.  Every entry lives in the entry array, in the order it was
 * created, and never moves.  Integer keys are stored as ZT_INT; every string
 * key is stored as a string object (ZT_STROBJ) and its entry is also listed,
 * in insertion order, in the ordered list.  A full walk visits the ordered
 * list first and then the entry array, skipping keys of type 6 (seen already)
 * and 10 (unused).  Readers may walk these arrays in place; only the kernel
 * writes them.  While every key of a table is a string, `order` may be the
 * entry array itself (order == entries).  String keys of up to 40 bytes are
 * interned: every table keyed by the same short text holds the same string
 * object.
 */
typedef struct ZTable {
    int32_t refs;
    int32_t count;                /* number of entries */
    ZEntry **entries;             /* entry array, creation order */
    int32_t entry_cap;
    int32_t order_count;          /* ordered list: string-keyed entries */
    ZEntry **order;
    int32_t order_cap;
    void *index;                  /* kernel-private key index */
} ZTable;

/* -------------------------------------------------- expression trees */

/* Operand tags of an ExprOperand. */
enum {
    ZOP_NODE = 0, ZOP_STRING = 2, ZOP_INT = 3, ZOP_REAL = 4, ZOP_VAR = 5, ZOP_WSTRING = 10
};

/* Node kinds the kernel's parser builds for annotations. */
enum {
    ZN_CALL = 3, ZN_ARRAY = 4, ZN_VARCALL = 10, ZN_QUALIFIED = 11, ZN_TABLE = 45,
    ZN_NAME = 77, ZN_ARGITEM = 105, ZN_VARARGS = 108, ZN_ANNOTATE = 109,
    ZN_ROOT = 114, ZN_TARGET = 388,
    ZN_IDENT = 1000,              /* identifier: name text in the first operand (tag 2) */
    ZN_KEYITEM = 1001             /* keyed-constructor entry (key in a, value in b), an item of a 105 chain */
};

struct ExprNode;
typedef struct ExprOperand {
    int32_t tag;
    union {
        struct ExprNode *node;
        const char *str;
        int32_t i;
        double d;
        int32_t slot;
        const uint16_t *wstr;
    } u;
} ExprOperand;

typedef struct ExprNode {
    int32_t kind;
    ExprOperand a;                /* first operand */
    ExprOperand b;                /* second operand */
    int32_t extra;                /* wide literal: length + 1, or 0 when NUL-terminated */
} ExprNode;

/* Payload of a ZT_EXPR value. The tree belongs to the host. */
typedef struct ZExpr {
    ExprNode *root;
    int32_t frame_base;           /* frame of the script that wrote the expression */
} ZExpr;

/* ------------------------------------------------------ host context */

typedef struct ZContext ZContext;

/* call-function entry: calls a script or host function by name; non-zero on success. */
typedef int (*ZornCallFn)(const char *name, ZContext *ctx, TObject *args, int32_t count, TObject *result);
/* variable access: index = slot + expression frame base - ctx->frame_base. */
typedef TObject *(*ZornVarFn)(ZContext *ctx, int32_t index);

struct ZContext {
    ZornCallFn call_function;
    ZornVarFn get_var;
    int32_t frame_base;           /* base of the current frame in the variable stack */
    void *embedder;               /* the runner's own data */
};

/* Contexts and frames: the kernel keeps the variable stack; addresses of
 * variables stay valid while their frame is open. */
ZORN_API ZContext *Zorn_NewContext(ZornCallFn call_function, void *embedder);
ZORN_API void Zorn_FreeContext(ZContext *ctx);
/* Opens a frame of nvars nil variables, which becomes the current frame (its base is now
 * ctx->frame_base); returns the previous base, to be handed to Zorn_PopFrame. */
ZORN_API int32_t Zorn_PushFrame(ZContext *ctx, int32_t nvars);
ZORN_API void Zorn_PopFrame(ZContext *ctx, int32_t previous_base);
/* Identity of the open frame that begins at base (one call of a function, or the outermost
 * frame): a number no other frame of the process ever had, so a call that ends and a new one
 * that reuses its base tell apart.  0 when no frame of this context with variables begins
 * there.  The outermost frame (base 0, globals) keeps its number while the context lives. */
ZORN_API uint64_t Zorn_FrameSerial(ZContext *ctx, int32_t base);
/* Variable of an absolute stack index, or NULL. */
ZORN_API TObject *Zorn_StackVar(ZContext *ctx, int32_t absolute_index);
ZORN_API int32_t Zorn_StackSize(ZContext *ctx);

/* --------------------------------------------------------- functions */

typedef int32_t (*ZornFunction)(ZContext *ctx, TObject *args, int32_t count, TObject *result);

typedef struct ZornFuncEntry {
    const char *name;
    ZornFunction fn;
} ZornFuncEntry;

/* register callback handed to PKG_Init */
typedef int (*ZornRegisterFn)(void *host, int32_t count, const ZornFuncEntry *table, void *user);
typedef int32_t (*ZornPkgInitFn)(void *host, ZornRegisterFn reg, void *reserved, void *user);

/* ----------------------------------------------------------- handles */

typedef void *(*ZornAnyCreate)(void);
typedef void (*ZornAnyDestroy)(void *ignored, void *payload);
typedef int (*ZornAnyProperty)(ZContext *ctx, TObject *handle, const char *name,
                               void *ignored1, void *ignored2, TObject *value, int set);

typedef struct ZAnyMan {
    char *name;
    int32_t name_len;
    ZornAnyCreate create;
    ZornAnyDestroy destroy;
    ZornAnyProperty property;
} ZAnyMan;

typedef struct ZAny {
    int32_t refs;
    ZAnyMan *man;
    const char *type_name;        /* the type's name (same as man->name) */
    int32_t type_name_len;
    void *data;                   /* payload from the create callback */
} ZAny;

ZORN_API ZAnyMan *Zorn_NewAnyMan(const char *name, ZornAnyCreate create, ZornAnyDestroy destroy,
                                 ZornAnyProperty property, void *reserved1, void *reserved2);
ZORN_API int Zorn_RegisterAnyMan(const char *name, ZAnyMan *man);
/* New handle of a registered type, or NULL when the type is unknown or create fails. */
ZORN_API ZAny *Zorn_NewAny(ZContext *ctx, const char *type_name, void *reserved1, void *reserved2);
/* Handle record of a ZT_HANDLE value, else NULL. */
ZORN_API ZAny *Zorn_GetAny(const TObject *value);
ZORN_API void *Zorn_GetDataFromAny(const ZAny *any);
/* Member access on a handle through its type's property callback; 0 when refused. */
ZORN_API int Zorn_AnyGetMember(ZContext *ctx, TObject *handle, const char *name, TObject *out);
ZORN_API int Zorn_AnySetMember(ZContext *ctx, TObject *handle, const char *name, TObject *value);

/* ------------------------------------------------------------ tables */

/* The value becomes a table (an existing table is kept); returns the value. */
ZORN_API TObject *Zorn_ForceTable(ZContext *ctx, TObject *value, int32_t size_hint);
ZORN_API TObject *Zorn_HashSetInt(ZContext *ctx, ZTable *table, int32_t key);
ZORN_API TObject *Zorn_HashSetSZString(ZContext *ctx, ZTable *table, const char *key);
/* Key: an integer (or a number with an integral 32-bit value) or any narrow string kind. NULL for other keys.
 * A string-object key (type 6) is shared, not copied: the new entry takes a reference to that
 * very object and no text is looked up.  Code that builds many tables with the same keys (the
 * rows of a result) gets the fastest inserts by passing the key records of its first table's
 * entries (ZEntry.key, type 6) as the keys of the others. */
ZORN_API TObject *Zorn_HashSet(ZContext *ctx, ZTable *table, const TObject *key);
/* Lookups: NULL when absent. */
ZORN_API TObject *Zorn_HashGetInt(ZTable *table, int32_t key);
ZORN_API TObject *Zorn_HashGet(ZTable *table, const TObject *key);
ZORN_API TObject *Zorn_HashGetSZString(ZTable *table, const char *key);
ZORN_API TObject *Zorn_HashGetStringEx(ZTable *table, const char *key, int32_t len);
/* Entry count, lowest and highest integer key (0 and -1 when there are none). */
ZORN_API void Zorn_HashGetBounds(ZTable *table, int32_t *count, int32_t *lowest, int32_t *highest);
ZORN_API TObject *Zorn_GetGlobalNilObj(void);
/* New heap value holding a new empty table. */
ZORN_API TObject *Zorn_NewHash(ZContext *ctx, int32_t size_hint);

/* ------------------------------------------------------------ setters */
/* Each releases the target's old content first; data is copied. */
ZORN_API void Zorn_SetNil(ZContext *ctx, TObject *target);
ZORN_API void Zorn_SetInt(ZContext *ctx, TObject *target, int32_t v);
ZORN_API void Zorn_SetInt64(ZContext *ctx, TObject *target, int64_t v);
ZORN_API void Zorn_SetReal(ZContext *ctx, TObject *target, double v);
ZORN_API void Zorn_SetString(ZContext *ctx, TObject *target, const char *s);
ZORN_API void Zorn_SetStringEx(ZContext *ctx, TObject *target, const char *s, int32_t len);
ZORN_API void Zorn_SetWString(ZContext *ctx, TObject *target, const uint16_t *s);
ZORN_API void Zorn_SetWStringEx(ZContext *ctx, TObject *target, const uint16_t *s, int32_t units);
ZORN_API void Zorn_SetBin(ZContext *ctx, TObject *target, const void *data, int32_t len);
ZORN_API void Zorn_SetTypeAny(ZContext *ctx, TObject *target, ZAny *handle);
ZORN_API void Zorn_SetTable(ZContext *ctx, TObject *target, ZTable *table);
/* Not copied: the caller keeps the text alive. */
ZORN_API void Zorn_SetConstStringEx(ZContext *ctx, TObject *target, const char *s, int32_t len);
ZORN_API void Zorn_SetConstWStringEx(ZContext *ctx, TObject *target, const uint16_t *s, int32_t units);

/* ------------------------------------------------------------- checks */
ZORN_API int Zorn_NumberCheck(const TObject *v);          /* 0, 1, 20 */
ZORN_API int Zorn_StringCheck(const TObject *v);          /* 2, 6 */
ZORN_API int Zorn_StringCheck2(const TObject *v);         /* 2, 6, 24 */
ZORN_API int Zorn_StringCheckAll(const TObject *v);       /* 2, 6, 11, 24 */
ZORN_API int Zorn_StringCheckCompatible(const TObject *v);/* any string kind or a number */
ZORN_API int Zorn_AnyCheck(const TObject *v);             /* a handle */

/* ------------------------------------------------------------ readers */
/* Numbers convert between kinds; strings are parsed as numbers; other kinds give 0. */
ZORN_API int32_t Zorn_AsInt(const TObject *v);
ZORN_API int64_t Zorn_AsInt64(const TObject *v);
ZORN_API double Zorn_AsDouble(const TObject *v);
ZORN_API int Zorn_AsBool(const TObject *v);               /* nil, 0 and 0.0 are false */
/* Narrow text: the string's own bytes for 2, 6 and 11; a text form otherwise (wide strings
 * converted to the host narrow code page). */
ZORN_API const char *Zorn_AsString(const TObject *v);
ZORN_API const uint16_t *Zorn_AsWString(const TObject *v); /* 24 only, else NULL */
ZORN_API int32_t Zorn_StringLen(const TObject *v);         /* bytes of 2, 6, 11 */
ZORN_API int32_t Zorn_WStringLen(const TObject *v);        /* units of 24 */

/* ----------------------------------------------------- value records */
ZORN_API TObject *Zorn_NewObject(void);
ZORN_API TObject *Zorn_NewObjects(int32_t count);
/* A deep copy of strings; tables and handles are shared (one more reference). */
ZORN_API TObject *Zorn_DupObject(ZContext *ctx, const TObject *src);
ZORN_API void Zorn_CopyObject(ZContext *ctx, TObject *dst, const TObject *src);
ZORN_API void Zorn_FreeObj(TObject *v);
ZORN_API void Zorn_FreeObjs(TObject *v, int32_t count);
/* Releases what the value owns and leaves nil. */
ZORN_API void Zorn_FreeObjectContent(TObject *v);

/* --------------------------------------------------------- host heap */
ZORN_API void *Zorn_Malloc(size_t size);
ZORN_API void *Zorn_Realloc2(void *p, size_t size);
ZORN_API void Zorn_Free(void *p);

/* ------------------------------------------------------ date numbers */
/* OLE Automation numbering: day 0 = 1899-12-30, the fraction is the time of day. */
ZORN_API double Zr_EncodeDate(int year, int month, int day);
ZORN_API double Zr_EncodeTime(int hour, int minute, int second, int millisecond);
ZORN_API double Zr_EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                                  int millisecond);
/* 0 when the number has no calendar date. */
ZORN_API int Zr_DecodeDateTime(double number, int *year, int *month, int *day, int *hour,
                               int *minute, int *second, int *millisecond);

/* ------------------------------------------------ code-page conversion */
/* The operating system's conversion, as the host offers it.  Code pages:
 * 54936 GB18030, 65001 UTF-8, 0 the ANSI code page (ZR_CP_ACP, here
 * Windows-1252 unless ZORN_ANSI_CODEPAGE names another iconv charset).
 * ZORN_DISABLE_GB18030=1 in the environment makes 54936 unavailable, as on a
 * system without it.  A source length of -1 means up to and including the
 * NUL.  Return the units / bytes written (or needed when the output is NULL
 * or its capacity 0), 0 on failure, an output too small included. */
enum { ZR_CP_ACP = 0, ZR_CP_UTF8 = 65001, ZR_CP_GB18030 = 54936 };
ZORN_API int Zr_IsValidCodePage(uint32_t codepage);
ZORN_API int32_t Zr_MultiByteToWide(uint32_t codepage, const char *src, int32_t src_len,
                                    uint16_t *dst, int32_t dst_cap);
/* default_char replaces what the code page cannot hold; *used_default is set to 1 then. */
ZORN_API int32_t Zr_WideToMultiByte(uint32_t codepage, const uint16_t *src, int32_t src_len,
                                    char *dst, int32_t dst_cap, const char *default_char,
                                    int *used_default);

/* -------------------------------------------------------- statistics */
/* What the kernel has handed out and not yet got back; tests use it to find leaks. */
typedef struct ZornStats {
    int64_t heap_blocks;          /* live Zorn_Malloc blocks, the kernel's string buffers included */
    int64_t objects;              /* live Zorn_NewObject(s) / Zorn_DupObject / Zorn_NewHash records */
    int64_t tables;               /* live tables */
    int64_t handles;              /* live handles (created, destroy not yet run) */
} ZornStats;
ZORN_API void Zorn_GetStats(ZornStats *out);

#ifdef __cplusplus
}

static_assert(sizeof(TObject) == 18, "TObject is an 18-byte packed record");
static_assert(offsetof(TObject, v) == 1, "payload at byte 1");
static_assert(offsetof(TObject, len) == 9, "length at bytes 9-12");
static_assert(offsetof(TObject, temp) == 17, "temporary flag at byte 17");
static_assert(offsetof(ZStrObj, len) == 16, "string object length at byte 16");
static_assert(offsetof(ZStrObj, text) == 36, "string object text at byte 36");
static_assert(sizeof(ZEntry) == 36, "an entry is a key record followed by its value record");
#else
_Static_assert(sizeof(TObject) == 18, "TObject is an 18-byte packed record");
#endif

#endif /* ZORN_H */
