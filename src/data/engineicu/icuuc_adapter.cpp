// The embedded Firebird 3 engine loads ICU itself, at its first attach, by probing library names: first
// "libicuuc.so.5", ".5_2" and ".52" (entry points ending in "_5", "_5_2" or "_52"), then every pair
// major.minor with the major from 4 to 79 and the minor from 19 down to 0, each written the same three ways.
// Its numbering predates ICU's one-number versions: Debian 12's ICU 72 is found only at the pair 7.2, written
// "72", after some 230 names that do not exist, each a failed dlopen that maps and unmaps the loader's cache
// (twice per name). Neither the engine's configuration nor its environment changes that list.
//
// This library is the system ICU under the engine's first name: loaded by the program (by path, before the
// first connection), it is already in the process when the engine asks for "libicuuc.so.5", so the probe ends
// at its first step. Every entry point is a function of this library (the engine refuses entry points found in
// another file) that forwards to the system ICU, so conversions, case mapping and collations stay ICU 72's.

#include "adapter.h"

#include <unicode/putil.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

// Character conversion and case mapping, which the engine uses for every UTF-8 text.
ENGINE_ICU_FORWARD(void, u_init, (UErrorCode * status), (status))
ENGINE_ICU_FORWARD(void, u_setDataDirectory, (const char *directory), (directory))
ENGINE_ICU_FORWARD(UConverter *, ucnv_open, (const char *name, UErrorCode *status), (name, status))
ENGINE_ICU_FORWARD(void, ucnv_close, (UConverter * converter), (converter))
ENGINE_ICU_FORWARD(int32_t, ucnv_fromUChars,
                   (UConverter * cnv, char *dest, int32_t destCapacity, const UChar *src, int32_t srcLength,
                    UErrorCode *status),
                   (cnv, dest, destCapacity, src, srcLength, status))
ENGINE_ICU_FORWARD(UChar32, u_tolower, (UChar32 c), (c))
ENGINE_ICU_FORWARD(UChar32, u_toupper, (UChar32 c), (c))
ENGINE_ICU_FORWARD(int32_t, u_strCompare,
                   (const UChar *s1, int32_t length1, const UChar *s2, int32_t length2, UBool codePointOrder),
                   (s1, length1, s2, length2, codePointOrder))
ENGINE_ICU_FORWARD(int32_t, u_countChar32, (const UChar *s, int32_t length), (s, length))
ENGINE_ICU_FORWARD(UChar32, utf8_nextCharSafeBody,
                   (const uint8_t *s, int32_t *pi, int32_t length, UChar32 c, UBool strict), (s, pi, length, c, strict))
// The stop callbacks do nothing but leave the error code set: a forwarder behaves the same in ICU's loops.
ENGINE_ICU_FORWARD(void, UCNV_FROM_U_CALLBACK_STOP,
                   (const void *context, UConverterFromUnicodeArgs *args, const UChar *codeUnits, int32_t length,
                    UChar32 codePoint, UConverterCallbackReason reason, UErrorCode *status),
                   (context, args, codeUnits, length, codePoint, reason, status))
ENGINE_ICU_FORWARD(void, UCNV_TO_U_CALLBACK_STOP,
                   (const void *context, UConverterToUnicodeArgs *args, const char *codeUnits, int32_t length,
                    UConverterCallbackReason reason, UErrorCode *status),
                   (context, args, codeUnits, length, reason, status))
ENGINE_ICU_FORWARD(void, ucnv_fromUnicode,
                   (UConverter * converter, char **target, const char *targetLimit, const UChar **source,
                    const UChar *sourceLimit, int32_t *offsets, UBool flush, UErrorCode *status),
                   (converter, target, targetLimit, source, sourceLimit, offsets, flush, status))
ENGINE_ICU_FORWARD(void, ucnv_toUnicode,
                   (UConverter * converter, UChar **target, const UChar *targetLimit, const char **source,
                    const char *sourceLimit, int32_t *offsets, UBool flush, UErrorCode *status),
                   (converter, target, targetLimit, source, sourceLimit, offsets, flush, status))
ENGINE_ICU_FORWARD(void, ucnv_getInvalidChars,
                   (const UConverter *converter, char *errBytes, int8_t *len, UErrorCode *status),
                   (converter, errBytes, len, status))
ENGINE_ICU_FORWARD(int8_t, ucnv_getMaxCharSize, (const UConverter *converter), (converter))
ENGINE_ICU_FORWARD(int8_t, ucnv_getMinCharSize, (const UConverter *converter), (converter))
ENGINE_ICU_FORWARD(void, ucnv_setFromUCallBack,
                   (UConverter * converter, UConverterFromUCallback newAction, const void *newContext,
                    UConverterFromUCallback *oldAction, const void **oldContext, UErrorCode *status),
                   (converter, newAction, newContext, oldAction, oldContext, status))
ENGINE_ICU_FORWARD(void, ucnv_setToUCallBack,
                   (UConverter * converter, UConverterToUCallback newAction, const void *newContext,
                    UConverterToUCallback *oldAction, const void **oldContext, UErrorCode *status),
                   (converter, newAction, newContext, oldAction, oldContext, status))

// What the engine's Unicode collations take from the common library (the rest is in libicui18n.so.5).
ENGINE_ICU_FORWARD(void, u_versionToString, (const UVersionInfo versionArray, char *versionString),
                   (versionArray, versionString))
ENGINE_ICU_FORWARD(int32_t, uloc_countAvailable, (void), ())
ENGINE_ICU_FORWARD(const char *, uloc_getAvailable, (int32_t n), (n))
ENGINE_ICU_FORWARD(void, uset_close, (USet * set), (set))
ENGINE_ICU_FORWARD(int32_t, uset_getItem,
                   (const USet *set, int32_t itemIndex, UChar32 *start, UChar32 *end, UChar *str, int32_t strCapacity,
                    UErrorCode *ec),
                   (set, itemIndex, start, end, str, strCapacity, ec))
ENGINE_ICU_FORWARD(int32_t, uset_getItemCount, (const USet *set), (set))
ENGINE_ICU_FORWARD(USet *, uset_open, (UChar32 start, UChar32 end), (start, end))
