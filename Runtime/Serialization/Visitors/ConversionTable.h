#pragma once
// Conversions of stored primitive values to the type a field has now: (stored type, requested type) ->
// function. The function reads the stored value at the current field's position and stores the converted
// value into the field.
class ConvertingReadVisitor;

using ConversionFunction = void (*)(void* data, ConvertingReadVisitor& visitor);

// Fills or replaces one entry of the global table.
void RegisterConversion(const char* storedType, const char* requestedType, ConversionFunction function);
// The entry for the pair, or null. The built-in conversions are registered on first use.
ConversionFunction FindConversion(const char* storedType, const char* requestedType);
// Number of entries (the built-in table has 75).
int GetConversionCount();
