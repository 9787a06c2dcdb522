// The view core library target.
