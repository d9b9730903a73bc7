// The host calls the plug-in makes, declared in our own words.
//
// The host application exports a C interface for text, data, data-vector,
// binary-data, locale and four-character-code objects and for registering
// calculation functions. This header is the one place that knows its shape:
// binding the host's real interface library means changing this file only.
// Everything else in the plug-in goes through the adapter of plugin.h.
//
// Every call takes the host's exception record; the caller clears it before
// the call and reads it afterwards. Objects that a constructor call hands out
// belong to the caller and are deleted with the matching delete call; objects
// reached through a parameter vector or a data object belong to the host.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define VELK_HOST_EXPORT __declspec(dllexport)
#define VELK_HOST_IMPORT __declspec(dllimport)
#else
#define VELK_HOST_EXPORT __attribute__((visibility("default")))
#define VELK_HOST_IMPORT
#endif

#if defined(VELK_HOST_BAUEN)
#define VELK_HOST_API VELK_HOST_EXPORT
#else
#define VELK_HOST_API VELK_HOST_IMPORT
#endif

extern "C" {

// Opaque host objects.
struct FMText;
struct FMQuadChar;
struct FMLocale;
struct FMData;
struct FMDataVect;
struct FMBinaryData;
struct FMExprEnv;

// The exception record: code 0 means the call went through.
struct FMAusnahme {
    int32_t code;
};

// Host messages sent to the entry point.
enum : int16_t {
    FM_MELDUNG_INITIALISIEREN = 0,
    FM_MELDUNG_IDLE = 1,
    FM_MELDUNG_BEENDEN = 4,
    FM_MELDUNG_TEXT_HOLEN = 7,
};

// String ids of the get-string message.
enum : uint8_t {
    FM_TEXT_NAME = 128,
    FM_TEXT_BESCHREIBUNG = 129,
    FM_TEXT_OPTIONEN = 131,
};

// Text encoding number of UTF-8, native type numbers and the locale type used.
enum : int32_t {
    FM_KODIERUNG_UTF8 = 1,
    FM_TYP_TEXT = 1,
    FM_TYP_CONTAINER = 6,
    FM_LOCALE_STANDARD = 1,
};

// The call record the host hands to the entry point. The plug-in reads the
// message number, the one-byte parameter (the string id of a get-string
// message), the buffer size (in UTF-16 units) and the pointer-sized result
// word (the answer of initialise, or the host's UTF-16 buffer of get-string).
struct FMAufrufSatz {
    int16_t meldung;
    uint8_t parameter1;
    uint32_t puffergroesse;
    uintptr_t ergebnis;
};

// The one function callback registered for every plug-in function: function
// id, expression environment, parameters and the result object; answers the
// host error code.
typedef int16_t (*FMFunktion)(int16_t funktionsId, const FMExprEnv* umgebung,
                              const FMDataVect* parameter, FMData* ergebnis);

// Four-character codes.
VELK_HOST_API FMQuadChar* FM_QuadChar_Constructor2(char a, char b, char c, char d, FMAusnahme* x);
VELK_HOST_API void FM_QuadChar_Delete(FMQuadChar* q, FMAusnahme* x);

// Texts (UTF-16 inside the host).
VELK_HOST_API FMText* FM_Text_Constructor1(FMAusnahme* x);
VELK_HOST_API void FM_Text_Assign(FMText* t, const char* bytes, int32_t kodierung, FMAusnahme* x);
VELK_HOST_API uint32_t FM_Text_GetSize(const FMText* t, FMAusnahme* x);
VELK_HOST_API void FM_Text_GetUnicode(const FMText* t, uint16_t* puffer, uint32_t position,
                                      uint32_t anzahl, FMAusnahme* x);
// Writes at most pufferLaenge bytes of the text in the given encoding and
// answers how many it wrote.
VELK_HOST_API uint32_t FM_Text_GetBytesEx(const FMText* t, char* puffer, uint32_t pufferLaenge,
                                          uint32_t position, uint32_t anzahl, int32_t kodierung,
                                          FMAusnahme* x);
VELK_HOST_API void FM_Text_Delete(FMText* t, FMAusnahme* x);

// Locales.
VELK_HOST_API FMLocale* FM_Locale_Constructor1(int32_t art, FMAusnahme* x);
VELK_HOST_API void FM_Locale_Delete(FMLocale* l, FMAusnahme* x);

// The parameter vector of a call.
VELK_HOST_API uint32_t FM_DataVect_Size(const FMDataVect* v, FMAusnahme* x);
VELK_HOST_API const FMText* FM_DataVect_AtAsText(const FMDataVect* v, uint32_t index, FMAusnahme* x);
VELK_HOST_API const FMData* FM_DataVect_At(const FMDataVect* v, uint32_t index, FMAusnahme* x);
VELK_HOST_API const FMBinaryData* FM_DataVect_AtAsBinaryData(const FMDataVect* v, uint32_t index,
                                                             FMAusnahme* x);

// Data objects.
VELK_HOST_API int32_t FM_Data_GetNativeType(const FMData* d, FMAusnahme* x);
VELK_HOST_API const FMBinaryData* FM_Data_GetBinaryData(const FMData* d, FMAusnahme* x);
VELK_HOST_API int16_t FM_Data_SetAsText(FMData* d, const FMText* t, const FMLocale* l,
                                        int32_t nativerTyp, FMAusnahme* x);
VELK_HOST_API int16_t FM_Data_SetBinaryData(FMData* d, const FMBinaryData* b,
                                            bool binaerTypErzwingen, FMAusnahme* x);

// Binary data (container contents): streams named by four-character codes,
// plus a file name.
VELK_HOST_API FMBinaryData* FM_BinaryData_Constructor1(FMAusnahme* x);
VELK_HOST_API int32_t FM_BinaryData_GetIndex(const FMBinaryData* b, const FMQuadChar* art, FMAusnahme* x);
VELK_HOST_API uint32_t FM_BinaryData_GetSize(const FMBinaryData* b, int32_t index, FMAusnahme* x);
VELK_HOST_API int16_t FM_BinaryData_GetData(const FMBinaryData* b, int32_t index, uint32_t offset,
                                            uint32_t anzahl, void* puffer, FMAusnahme* x);
VELK_HOST_API int16_t FM_BinaryData_GetFNAMData(const FMBinaryData* b, FMText* name, FMAusnahme* x);
VELK_HOST_API int16_t FM_BinaryData_AddFNAMData(FMBinaryData* b, const FMText* name, FMAusnahme* x);
VELK_HOST_API int16_t FM_BinaryData_Add(FMBinaryData* b, const FMQuadChar* art, uint32_t groesse,
                                        const void* daten, FMAusnahme* x);
VELK_HOST_API void FM_BinaryData_Delete(FMBinaryData* b, FMAusnahme* x);

// Registration of calculation functions.
VELK_HOST_API int16_t FM_ExprEnv_RegisterExternalFunctionEx(
    const FMQuadChar* pluginId, int16_t funktionsId, const FMText* name, const FMText* prototyp,
    const FMText* beschreibung, int16_t minParameter, int16_t maxParameter, uint32_t flags,
    FMFunktion rueckruf, FMAusnahme* x);
VELK_HOST_API int16_t FM_ExprEnv_UnRegisterExternalFunction(const FMQuadChar* pluginId,
                                                            int16_t funktionsId, FMAusnahme* x);

}  // extern "C"

// The plug-in's entry point, as the host looks it up.
#if defined(_WIN32)
#define VELK_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VELK_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
extern "C" typedef void (*FMEinstieg)(FMAufrufSatz* satz);
