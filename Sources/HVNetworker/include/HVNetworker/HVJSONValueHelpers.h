// HVJSONValueHelpers.h: reading typed values out of parsed server
// responses, where the JSON null value counts as absent; valid and
// temporary object ids; named accessors on response dictionaries and
// arrays (the categories NSDictionary(HVJSONExtras) and
// NSArray(HVJSONExtras), as functions in namespace hv). Pure functions; any
// thread. A nil or null input gives nil, 0 or NO.
#pragma once

#include <Foundation/NSString.h>

class NSArray;
class NSDate;
class NSDictionary;
class NSNumber;
class NSURL;

// The value; nil for the null value.
Ref<NSObject> HVJSONObject(NSObject* value);
// The value as a dictionary or array, without a type test.
Ref<NSDictionary> HVJSONDictionary(NSObject* value);
Ref<NSArray> HVJSONArray(NSObject* value);
// The value when it is a number.
Ref<NSNumber> HVJSONNumber(NSObject* value);
bool HVJSONBool(NSObject* value);
// A string that is not empty; nil for anything else.
Ref<NSString> HVJSONNonEmptyString(NSObject* value);
// A string (non-empty), a number as its decimal text, another value as its
// description; nil when the text is empty.
Ref<NSString> HVJSONString(NSObject* value);
// A string unchanged, a number as the decimal text of its unsigned 64-bit
// value; nil for other kinds.
Ref<NSString> HVJSONIDString(NSObject* value);
// A URL of a non-empty string.
Ref<NSURL> HVJSONURL(NSObject* value);
// A number of seconds after 1970 (as a signed 32-bit integer).
Ref<NSDate> HVJSONDate(NSObject* value);
// The same as a signed 64-bit integer.
Ref<NSDate> HVJSONDateFromInt64(NSObject* value);
// Decimal digits only, neither 0 nor beyond the signed 64-bit range
// (9223372036854775807 itself is valid).
bool HVIsValidIDString(NSObject* value);
// Backslash, single and double quote each preceded by a backslash.
Ref<NSString> HVStringByEscapingQuotes(NSString* string);
// "t::" and a new UUID.
Ref<NSString> HVCreateTemporaryID();
// Whether the id begins with "t:" (asserts that it is given).
bool HVIsTemporaryID(NSString* identifier);

namespace hv {

// MARK: - NSDictionary(HVJSExtras)

// The value under the accessor's own key, unchanged (the null value too).
#define HV_JSON_EXTRAS_ACCESSORS(X) \
    X(alt, "alt")                   \
    X(attribution, "attribution")   \
    X(caption, "caption")           \
    X(checkinDict, "checkinDict")   \
    X(data, "data")                 \
    X(from, "from")                 \
    X(href, "href")                 \
    X(hvid, "hvid")                 \
    X(icon, "icon")                 \
    X(images, "images")             \
    X(likes, "likes")               \
    X(media, "media")               \
    X(message, "message")           \
    X(name, "name")                 \
    X(next, "next")                 \
    X(paging, "paging")             \
    X(photo, "photo")               \
    X(pic_square, "pic_square")     \
    X(previous, "previous")         \
    X(src, "src")                   \
    X(type, "type")                 \
    X(ZQLResults, "zql_result_set") \
    X(obj_hvid, "id")               \
    X(story_hvid, "id")             \
    X(story_message, "message")     \
    X(story_messageTags, "messageTags") \
    X(story_subMessage, "description") \
    X(story_subMessageTags, "descriptionTags") \
    X(story_createdTime, "created_time") \
    X(story_updatedTime, "updated_time") \
    X(story_from, "from")           \
    X(story_to, "to")               \
    X(story_actor, "actor")         \
    X(story_actorID, "actor_id")    \
    X(story_targetID, "target_id")  \
    X(story_postID, "post_id")      \
    X(story_attachment, "attachment") \
    X(story_comments, "comments")   \
    X(story_likes, "likes")         \
    X(story_userLikes, "user_likes") \
    X(story_canLike, "can_like")    \
    X(story_itemCount, "count")     \
    X(story_parentPostID, "parent_post_id") \
    X(story_appData, "app_data")    \
    X(story_photoIDs, "photo_ids")  \
    X(attachment_description, "description") \
    X(objectID, "hv_object_id")     \
    X(objectType, "hv_object_type") \
    X(photo_hvid, "hvid")           \
    X(photo_height, "height")       \
    X(photo_width, "width")         \
    X(comment_hvid, "id")           \
    X(comment_unixCreatedTime, "created_time") \
    X(comment_actorHVID, "fromid")  \
    X(userLikes, "user_likes")

#define HV_JSON_EXTRAS_DECLARE(accessor, key) Ref<NSObject> accessor(NSDictionary* dictionary);
HV_JSON_EXTRAS_ACCESSORS(HV_JSON_EXTRAS_DECLARE)
#undef HV_JSON_EXTRAS_DECLARE

// The number's float value under "height" / "width" (0 otherwise); they
// assert that the value is missing, null or a number.
float height(NSDictionary* dictionary);
float width(NSDictionary* dictionary);
// The number's boolean value under "is_highlight" (NO otherwise).
bool story_isHighlight(NSDictionary* dictionary);
// "view_time_position" with "_" made "." and ".9" made ".09".
Ref<NSString> story_viewTimePosition(NSDictionary* dictionary);
// "%@ %@ %@" of the post id, the type and the creation time.
Ref<NSString> storyDescription(NSDictionary* dictionary);

// MARK: - NSArray(HVJSONExtras)

// Each element's "name" to its "zql_result_set"; a later name wins; a
// missing key stands as the null value.
Ref<NSDictionary> multiZQLResults(NSArray* array);

} // namespace hv
