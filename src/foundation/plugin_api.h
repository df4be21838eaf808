/*
 * The functions that PlenorQEN's optional libraries export, for their
 * authors. The three plug-ins are shared objects in the folder "Plugins"
 * beside the program ("LookupAdo.zpg", "Translate.zpg", "Overprint.zpg");
 * the converter "vgpsflow.dll" is a shared object found on the library search
 * path. Every function is looked up by name at each call and may be left
 * out: the program then behaves as if the library gave no answer. A plug-in
 * that lacks its main function (marked below) is not used at all.
 *
 * Integers are 32-bit. Texts are zero-ended 8-bit texts in the program's code
 * page; file names are paths as the file system takes them (UTF-8).
 */
#ifndef PLENOR_PLUGIN_API_H
#define PLENOR_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* LookupAdo.zpg: the lookup database of special fields. */

/* Opens the plug-in's own database editor; the result is the plug-in's. */
int32_t PlgLookupAdoExecute(void);
/* Re-opens the database after the program's settings changed. */
void PlgLookUpAdoReOpen(void);
/* Main function: positions on the record whose key field holds the value. */
int32_t PlgLookupAdoLocate(const char* keyField, const char* value);
/* Main function: writes the field's value of the current record, zero-ended,
 * into buffer, which holds PLG_FIELD_BUFFER_SIZE bytes: at most 300
 * characters and the zero. */
void PlgLookupAdoFieldAsString(const char* fieldName, char* buffer);
/* 1 when the field of the current record is true. */
int32_t PlgLookupAdoFieldAsBoolean(const char* fieldName);
/* Called before the program frees the plug-in. */
void PlgLookupAdoUnInitialize(void);

#define PLG_FIELD_BUFFER_SIZE 301

/* Translate.zpg: converts a captured file by a map file. */

/* Main function: writes the converted input file to the output file; the
 * program loads the output file afterwards and ignores the result. */
int32_t PlgDoTranslate(const char* mapFile, const char* inputFile, const char* outputFile);
/* Opens the plug-in's editor of the map file. */
void PlgTranslateEditMap(const char* mapFile);
/* Called before the program frees the plug-in. */
void PlgTranslateUnInitialize(void);

/* Overprint.zpg: converts a captured file before it is loaded. */

/* Called once at start-up; 0 when the plug-in is ready, any other value
 * when its initialization failed (the program reports it and goes on).
 * Exceptions must not leave the plug-in. */
int32_t PlgOverprintInitialize(void);
/* Main function: writes the converted input file to the output file; the
 * result is ignored. */
int32_t PlgDoOverprint(const char* inputFile, const char* outputFile);

/* vgpsflow.dll: PostScript and PDF to text. */

/* 1 when the file is a PDF file. */
int32_t VgFileIsPDF(const char* fileName);
/* 1 when the file is a PostScript file. */
int32_t VgFileIsPostScript(const char* fileName);
/* Main function: converts the source file into the target file; the program
 * passes mode 12 and reserved 0 and then looks for the target file. */
int32_t VgPsConvert(const char* sourceFile, const char* targetFile, int32_t mode, int32_t reserved);

/* Pointer types the program calls through. */
typedef int32_t (*PlgLookupAdoExecuteFn)(void);
typedef void (*PlgLookUpAdoReOpenFn)(void);
typedef int32_t (*PlgLookupAdoLocateFn)(const char*, const char*);
typedef void (*PlgLookupAdoFieldAsStringFn)(const char*, char*);
typedef int32_t (*PlgLookupAdoFieldAsBooleanFn)(const char*);
typedef void (*PlgLookupAdoUnInitializeFn)(void);
typedef int32_t (*PlgDoTranslateFn)(const char*, const char*, const char*);
typedef void (*PlgTranslateEditMapFn)(const char*);
typedef void (*PlgTranslateUnInitializeFn)(void);
typedef int32_t (*PlgOverprintInitializeFn)(void);
typedef int32_t (*PlgDoOverprintFn)(const char*, const char*);
typedef int32_t (*VgFileIsPDFFn)(const char*);
typedef int32_t (*VgFileIsPostScriptFn)(const char*);
typedef int32_t (*VgPsConvertFn)(const char*, const char*, int32_t, int32_t);

#ifdef __cplusplus
}
#endif

#endif /* PLENOR_PLUGIN_API_H */
