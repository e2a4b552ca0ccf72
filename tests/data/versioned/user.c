/* Linked against libbase-be.so: it needs BASE_1 and BASE_2 from there and
   defines USER_1 itself. */
int base_get(void);
void base_set(int v);
int user_run(int v) { base_set(v); return base_get(); }
