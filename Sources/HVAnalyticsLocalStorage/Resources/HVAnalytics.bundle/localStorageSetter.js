function __HVAnalyticsSetLocalStorage() {
  var values = %@;
  try {
    window.localStorage.setItem("device_id", values.device_id);
    return "ok";
  } catch (e) {
    return "";
  }
}
