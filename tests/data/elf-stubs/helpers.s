@ An ordinary ARM object beside the stubs: its symbols describe no
@ import and are passed on one by one.
	.syntax	unified
	.arm
	.text
	.globl	widget_helper
	.type	widget_helper, %function
widget_helper:
	add	r0, r0, #1
	bx	lr
	.size	widget_helper, . - widget_helper

local_counter:
	.word	0
