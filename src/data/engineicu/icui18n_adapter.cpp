// The system ICU's collation and transliteration library under the name the engine asks for next to
// libicuuc.so.5 (see icuuc_adapter.cpp): the engine's UNICODE, UNICODE_CI and UNICODE_CI_AI collations.

#include "adapter.h"

#include <unicode/ucol.h>
#include <unicode/utrans.h>

ENGINE_ICU_FORWARD(void, ucol_close, (UCollator * coll), (coll))
ENGINE_ICU_FORWARD(void, ucol_getContractionsAndExpansions,
                   (const UCollator *coll, USet *contractions, USet *expansions, UBool addPrefixes, UErrorCode *status),
                   (coll, contractions, expansions, addPrefixes, status))
ENGINE_ICU_FORWARD(int32_t, ucol_getSortKey,
                   (const UCollator *coll, const UChar *source, int32_t sourceLength, uint8_t *result,
                    int32_t resultLength),
                   (coll, source, sourceLength, result, resultLength))
ENGINE_ICU_FORWARD(UCollator *, ucol_open, (const char *loc, UErrorCode *status), (loc, status))
ENGINE_ICU_FORWARD(void, ucol_setAttribute,
                   (UCollator * coll, UColAttribute attr, UColAttributeValue value, UErrorCode *status),
                   (coll, attr, value, status))
ENGINE_ICU_FORWARD(UCollationResult, ucol_strcoll,
                   (const UCollator *coll, const UChar *source, int32_t sourceLength, const UChar *target,
                    int32_t targetLength),
                   (coll, source, sourceLength, target, targetLength))
ENGINE_ICU_FORWARD(void, ucol_getVersion, (const UCollator *coll, UVersionInfo info), (coll, info))

// The engine still uses ICU's C transliterator calls, which ICU marks deprecated in favour of its C++ API.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
ENGINE_ICU_FORWARD(UTransliterator *, utrans_open,
                   (const char *id, UTransDirection dir, const UChar *rules, int32_t rulesLength,
                    UParseError *parseError, UErrorCode *status),
                   (id, dir, rules, rulesLength, parseError, status))
ENGINE_ICU_FORWARD(void, utrans_close, (UTransliterator * trans), (trans))
ENGINE_ICU_FORWARD(void, utrans_transUChars,
                   (const UTransliterator *trans, UChar *text, int32_t *textLength, int32_t textCapacity, int32_t start,
                    int32_t *limit, UErrorCode *status),
                   (trans, text, textLength, textCapacity, start, limit, status))
#pragma GCC diagnostic pop
