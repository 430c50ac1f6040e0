# The web page: nothing to install; its archive comes later.
