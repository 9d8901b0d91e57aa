// NSCoding+HVFoundation.h: automatic coding of declared properties.
//
// A value class codes the properties it declares (OBJC_PROPERTY_ENTRY)
// without writing each key by hand. The class passed is the class whose
// method calls the function, named literally, so that each level of a
// hierarchy codes its own properties with its own hooks:
//
//   void HVPhotoEdit::encodeWithCoder(NSCoder* coder) const
//   {
//       hv::HVEncodePropertiesWithCoder(this, HVPhotoEdit::classObject(), coder);
//   }
//   HVPhotoEdit::HVPhotoEdit(NSCoder* coder) { hv::HVDecodePropertiesWithCoder(this, HVPhotoEdit::classObject(), coder); }
//
// Each property is coded under its name by its declared type: 8-, 16- and
// 32-bit integers as Int32 (the bit pattern of the signed value), 64-bit
// ones as Int64, float, double, bool, objects, and ranges, points, sizes,
// rectangles, affine transforms, edge insets and offsets as NSValue objects.
// Values go through the getter and setter (looked up on the object's class,
// so subclass overrides apply), else straight to the backing variable.
//
// Optional hooks, looked up from the class passed (inherited ones too):
//   class methods (.classMethods, objc_class_method):
//     "useAccessorsForEncoding", "accessIvarsForEncoding",
//     "useAccessorsForDecoding", "accessIvarsForDecoding"  -> bool (default YES)
//     "propertiesToSkipForCoding"                          -> NSSet of names
//   instance methods (.methods, objc_method) taking the coder, for one property:
//     "encode<Name>:", "decode<Name>:" (encodeDuration: for `duration`)
//
// What cannot be coded (another type, an unknown structure, a property with
// neither accessor nor variable) is left out and reported as a non-fatal
// assertion; nothing is thrown by these functions, while the coder's own
// errors pass through. Runs on the caller's thread; the object must not
// change meanwhile.
#pragma once

#include <ObjC/NSObject.h>

class NSCoder;

namespace hv {

// Nothing happens when the object, the class or the coder is nil.
void HVEncodePropertiesWithCoder(const NSObject* object, Class cls, NSCoder* coder);
void HVDecodePropertiesWithCoder(NSObject* object, Class cls, NSCoder* coder);

} // namespace hv
